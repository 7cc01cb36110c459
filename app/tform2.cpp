#include "app/tform2.h"

#include "platform/ui/panel.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form2"));
    Panel1 = new Panel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    REL = new QWidget(this);
    REL->setObjectName(QStringLiteral("REL"));
    Panel2 = new Panel(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    RER = new QWidget(this);
    RER->setObjectName(QStringLiteral("RER"));
}

TForm2::~TForm2()
{
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::setVisible(bool visible)
{
    if (!visible)
        QWidget::setVisible(false);
}
