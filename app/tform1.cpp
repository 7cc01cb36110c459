#include "app/tform1.h"

#include "app/editor_settings.h"
#include "app/tform2.h"
#include "app/tool_bar_images.h"
#include "app/tool_button_keys.h"
#include "app/window_font.h"
#include "app/working_folders.h"
#include "extract/export_run.h"
#include "help/tqoba_help.h"
#include "olecontainer/tolecontainer.h"
#include "platform/richedit/conversion_list.h"
#include "prepare/preparation_pass.h"
#include "prepare/restore_embedded_object.h"
#include "platform/richedit/rich_edit.h"
#include "platform/richview/rv_style.h"
#include "platform/richview/widget/rich_view_edit.h"
#include "platform/ui/default_error_handling.h"
#include "platform/ui/panel.h"
#include "platform/ui/tool_bar.h"
#include "store/export_file_writer.h"
#include "store/lesson_record_writer.h"
#include "store/template_step.h"

#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QToolButton>

#include <algorithm>
#include <initializer_list>

TForm1* Form1 = nullptr;

namespace {

// The main window's unit registers the object container class at start, before any document
// is read, so that documents naming "TOleContainer" recreate their containers.
const bool kOleContainerRegistered = (TOleContainer::registerClass(), true);

constexpr int kToolBarHeight = 29;
constexpr int kPanelHeight = 18;
constexpr int kButtonWidth = 25;
constexpr int kButtonHeight = 22;
constexpr int kEditHeight = 21;

// The keys of the four tool buttons, and how a German keyboard names them.
struct ButtonKey {
    const char* sequence;
    const char* shown;
};
constexpr ButtonKey kButtonKeys[] = {
    {"Ctrl+O", "Strg+O"},
    {"Ctrl+Shift+V", "Strg+Umschalt+V"},
    {"Ctrl+E", "Strg+E"},
    {"F1", "F1"},
};

} // namespace

TForm1::TForm1(Ui& ui, const Clock& clock, QWidget* parent, ConversionList* conversions)
    : QWidget(parent), dateTimeFormats(systemDateTimeFormats()), m_ui(ui), m_clock(clock)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Lehrpult Importdatei aus Textdokument erstellen (.doc, .rtf)"));
    setFont(windowFont());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    ImageList1 = toolBarImages();

    ToolBar1 = new ToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setGeometry(0, 0, 539, kToolBarHeight);
    auto separator = [this](const char* name, int width) {
        auto* item = new QWidget(ToolBar1);
        item->setObjectName(QLatin1String(name));
        item->setFixedHeight(kButtonHeight);
        ToolBar1->addItem(item, width);
        return item;
    };
    // The tool tip shows the hint, then the button's key; the hint alone is the status tip.
    auto button = [this](const char* name, int imageIndex, const QString& hint, const ButtonKey& key) {
        auto* item = new QToolButton(ToolBar1);
        item->setObjectName(QLatin1String(name));
        item->setIcon(ImageList1.at(imageIndex));
        item->setIconSize(QSize(16, 16));
        item->setToolButtonStyle(Qt::ToolButtonIconOnly);
        item->setStatusTip(hint);
        item->setShortcut(QKeySequence(QLatin1String(key.sequence)));
        item->setToolTip(hint + QStringLiteral(" (") + QString::fromUtf8(key.shown) + QLatin1Char(')'));
        item->setFixedHeight(kButtonHeight);
        item->setFocusPolicy(Qt::NoFocus);
        ToolBar1->addItem(item, kButtonWidth);
        return item;
    };
    auto label = [this](const char* name, const QString& caption, int width) {
        auto* item = new QLabel(caption, ToolBar1);
        item->setObjectName(QLatin1String(name));
        item->setAlignment(Qt::AlignCenter);
        item->setFixedHeight(kButtonHeight);
        ToolBar1->addItem(item, width);
        return item;
    };
    auto edit = [this](const char* name) {
        auto* item = new QLineEdit(ToolBar1);
        item->setObjectName(QLatin1String(name));
        item->setFixedHeight(kEditHeight);
        ToolBar1->addItem(item, 121);
        return item;
    };
    ToolButton8 = separator("ToolButton8", 4);
    // The trailing "m" belongs to the hint as the window has always shown it.
    WordBtn = button("WordBtn", 0, QStringLiteral("Dokument öffnen (.doc, .rtf)m"), kButtonKeys[0]);
    RunBtn = button("RunBtn", 1, QStringLiteral("Daten prüfen und aufbereiten"), kButtonKeys[1]);
    ToolButton1 = separator("ToolButton1", 8);
    ExportBtn = button("ExportBtn", 4, QStringLiteral("Exportdatei erstellen"), kButtonKeys[2]);
    ToolButton6 = separator("ToolButton6", 16);
    HlpBtn = button("HlpBtn", 5, QStringLiteral("Hilfe"), kButtonKeys[3]);
    Label1 = label("Label1", QStringLiteral(" Benutzer  "), 51);
    EUser = edit("EUser");
    Label2 = label("Label2", QStringLiteral("Fach"), 24);
    EFach = edit("EFach");

    Editor = new RichEdit(this, conversions);
    Editor->setObjectName(QStringLiteral("Editor"));

    Panel1 = new Panel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setCaption(QStringLiteral("Daten für Lehrpult"));
    // Practically invisible: no border and the panel's colour. Only a focus target.
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFrame(false);
    Edit1->setGeometry(5, 1, 8, kEditHeight);
    QPalette hidden = Edit1->palette();
    hidden.setColor(QPalette::Base, hidden.color(QPalette::Button));
    Edit1->setPalette(hidden);

    m_RS = std::make_unique<RVStyle>();
    RS = m_RS.get();
    setUpMainStyleSheet(*RS);
    RE = new RichViewEdit(*RS, this);
    RE->setObjectName(QStringLiteral("RE"));
    applyDocumentEditorSettings(*RE);

    // The buttons' keys work wherever the caret stands, as the help promises.
    auto* buttonKeys = new ToolButtonKeys({WordBtn, RunBtn, ExportBtn, HlpBtn}, this);
    for (QWidget* widget : std::initializer_list<QWidget*>{EUser, EFach, Edit1, Editor, RE})
        buttonKeys->watch(widget);

    setTabOrder(EUser, EFach);
    setTabOrder(EFach, Editor);
    setTabOrder(Editor, RE);
    setTabOrder(RE, Edit1);

    auto wire = [this](QToolButton* source, void (TForm1::*handler)()) {
        connect(source, &QToolButton::clicked, this,
                [this, handler] { runGuarded(m_ui, [this, handler] { (this->*handler)(); }); });
    };
    wire(WordBtn, &TForm1::WordBtnClick);
    wire(RunBtn, &TForm1::RunBtnClick);
    wire(ExportBtn, &TForm1::ExportBtnClick);
    wire(HlpBtn, &TForm1::HlpBtnClick);

    // Position of the frame, size of the client area (the frame adds its own borders).
    move(192, 114);
    resize(539, 358);
    FormResize();

    runGuarded(m_ui, [this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // RE refers to RS, which goes with the members: RE goes first.
    delete RE;
    RE = nullptr;
    if (Form1 == this)
        Form1 = nullptr;
}

int TForm1::editorHeightFor(int clientHeight)
{
    // Cut toward zero as a floating-point value, not rounded down: 49 gives 0, 48 gives -1.
    return static_cast<int>(clientHeight / 2.0 - 25.0);
}

void TForm1::layoutChildren()
{
    const int width = this->width();
    const int editorHeight = std::max(0, m_editorHeight);
    ToolBar1->setGeometry(0, 0, width, kToolBarHeight);
    Editor->setGeometry(0, kToolBarHeight, width, editorHeight);
    const int panelTop = kToolBarHeight + editorHeight;
    Panel1->setGeometry(0, panelTop, width, kPanelHeight);
    const int reTop = panelTop + kPanelHeight;
    RE->setGeometry(0, reTop, width, std::max(0, height() - reTop));
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    runGuarded(m_ui, [this] { FormResize(); });
}

void TForm1::setVisible(bool visible)
{
    if (visible && !m_shown) {
        m_shown = true;
        runGuarded(m_ui, [this] { FormShow(); });
        if (m_terminateRequested)
            return;
    }
    QWidget::setVisible(visible);
}

void TForm1::requestTerminate()
{
    m_terminateRequested = true;
    emit terminate();
}

void TForm1::FormCreate()
{
    Editor->clearUndo();

    // Word documents are offered when a converter can also write them: the test looks at the
    // export list, not at the import list that loading uses.
    Editor->conversions().registerSystemConverters();
    OpenDialog.defaultExt = QStringLiteral("rtf");
    OpenDialog.filter = QStringLiteral("Rich Text Format (*.rtf)|*.rtf|");
    const QString exportFilters = Editor->conversions().filterList(ConversionDirection::Export);
    if (exportFilters.contains(QLatin1String("*.doc"), Qt::CaseSensitive)) {
        // Under the text the users know, the entry lists the documents of today's Word too.
        OpenDialog.filter += QStringLiteral("Word Dokument (*.doc)|*.doc;*.docx|");
        OpenDialog.defaultExt = QStringLiteral("doc");
    }
}

void TForm1::FormShow()
{
    Help = new TQOBAHelp(this, m_ui);
    StartTime = convertThroughText(toTDateTime(m_clock.now()), dateTimeFormats);

    const QChar separator = QDir::separator();
    const QString p = currentFolderAsStarted() + separator;
    const std::optional<WorkingFolders> folders = WorkingFolders::fromCurrentFolder(p, separator);
    if (!folders) {
        m_ui.showMessage(invalidFolderMessage());
        requestTerminate();
        return;
    }
    BaseFolder = folders->baseFolder;
    DataFolder = folders->dataFolder;
    WorkFileName = folders->workFileName;

    // Provides and loads the working file and empties the lesson table; when the template is
    // missing too, its message ends the start-up sequence here.
    TemplateStep(m_ui, Lessons.QDX, DataFolder, WorkFileName, StoreChanged).run();
}

void TForm1::FormResize()
{
    m_editorHeight = editorHeightFor(height());
    layoutChildren();
}

void TForm1::WordBtnClick()
{
    OpenDialog.fileName.clear();
    if (OpenDialog.defaultExt == QLatin1String("rtf"))
        OpenDialog.filterIndex = 1;
    else if (OpenDialog.defaultExt == QLatin1String("doc"))
        OpenDialog.filterIndex = 2;
    if (!m_ui.executeOpenDialog(OpenDialog))
        return;

    m_ui.setBusyCursor(true);
    // RE is emptied whether the load succeeds or not, so that an earlier preparation never
    // mixes with the new source; a load error then reaches the default error handling.
    const auto emptyWorkingDocument = [this] {
        RE->clear();
        RE->format();
        m_ui.setBusyCursor(false);
    };
    try {
        Editor->loadFromFile(OpenDialog.fileName);
    } catch (...) {
        emptyWorkingDocument();
        throw;
    }
    emptyWorkingDocument();
}

void TForm1::RunBtnClick()
{
    PreparationPass pass(*Editor, *RE, m_ui, Edit1, [this] { RestoreEmbeddedObject(*RE, RE, m_ui); });
    pass.run();
}

void TForm1::ExportBtnClick()
{
    ExportRunComponents components{
        .RE = *RE,
        .REL = *Form2->REL,
        .RER = *Form2->RER,
        .setPanel1Caption = [](const QString& caption) { Form2->Panel1->setCaption(caption); },
        .userText = EUser->text(),
        .EUser = EUser,
        .subjectText = EFach->text(),
        .EFach = EFach,
        .QDX = Lessons.QDX,
        .ui = m_ui,
        .storeLesson = [this] { return StoreLesson(); },
        .writeExportFile = [this] { return WriteExportFile(); },
    };
    ExportRun run(std::move(components), Splitter);
    const auto keepOutcome = qScopeGuard([this, &run] { m_lastExport = run.outcome(); });
    run.ExportBtnClick();
}

bool TForm1::StoreLesson()
{
    LessonRecordWriter writer(Lessons.QDX, m_ui, dateTimeFormats, m_clock);
    writer.LessonTime = LessonTime;
    const auto keepLessonTime = qScopeGuard([this, &writer] { LessonTime = writer.LessonTime; });
    return writer.StoreLesson(StartTime, Splitter.TaskNumber, EUser->text(), EFach->text(), *Form2->REL, *Form2->RER);
}

bool TForm1::WriteExportFile() { return ExportFileWriter(Lessons.QDX, m_ui, SaveDialog1, BaseFolder).WriteExportFile(); }

void TForm1::HlpBtnClick()
{
    if (!Help)
        return;
    Help->Topic = QStringLiteral("Pultimp");
    Help->Execute();
}
