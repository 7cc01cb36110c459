#include "app/tform1.h"

#include "platform/ui/default_error_handling.h"
#include "platform/ui/panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

TForm1* Form1 = nullptr;

TForm1::TForm1(Ui& ui, const Clock& clock, QWidget* parent)
    : QWidget(parent), dateTimeFormats(systemDateTimeFormats()), m_ui(ui), m_clock(clock)
{
    setObjectName(QStringLiteral("Form1"));
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    auto separator = [this](const char* name) {
        auto* widget = new QWidget(ToolBar1);
        widget->setObjectName(QLatin1String(name));
        ToolBar1->addWidget(widget);
        return widget;
    };
    auto button = [this](const char* name) {
        auto* widget = new QToolButton(ToolBar1);
        widget->setObjectName(QLatin1String(name));
        ToolBar1->addWidget(widget);
        return widget;
    };
    ToolButton8 = separator("ToolButton8");
    WordBtn = button("WordBtn");
    RunBtn = button("RunBtn");
    ToolButton1 = separator("ToolButton1");
    ExportBtn = button("ExportBtn");
    ToolButton6 = separator("ToolButton6");
    HlpBtn = button("HlpBtn");
    Label1 = new QLabel(ToolBar1);
    Label1->setObjectName(QStringLiteral("Label1"));
    ToolBar1->addWidget(Label1);
    EUser = new QLineEdit(ToolBar1);
    EUser->setObjectName(QStringLiteral("EUser"));
    ToolBar1->addWidget(EUser);
    Label2 = new QLabel(ToolBar1);
    Label2->setObjectName(QStringLiteral("Label2"));
    ToolBar1->addWidget(Label2);
    EFach = new QLineEdit(ToolBar1);
    EFach->setObjectName(QStringLiteral("EFach"));
    ToolBar1->addWidget(EFach);

    Editor = new QTextEdit(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    Panel1 = new Panel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    RE = new QWidget(this);
    RE->setObjectName(QStringLiteral("RE"));

    auto wire = [this](QToolButton* source, void (TForm1::*handler)()) {
        connect(source, &QToolButton::clicked, this, [this, handler] { runGuarded(m_ui, [this, handler] { (this->*handler)(); }); });
    };
    wire(WordBtn, &TForm1::WordBtnClick);
    wire(RunBtn, &TForm1::RunBtnClick);
    wire(ExportBtn, &TForm1::ExportBtnClick);
    wire(HlpBtn, &TForm1::HlpBtnClick);

    runGuarded(m_ui, [this] { FormCreate(); });
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    runGuarded(m_ui, [this] { FormResize(); });
}

void TForm1::FormCreate() {}

void TForm1::FormShow() {}

void TForm1::FormResize() {}

void TForm1::WordBtnClick() {}

void TForm1::RunBtnClick() {}

void TForm1::ExportBtnClick() {}

void TForm1::HlpBtnClick() {}
