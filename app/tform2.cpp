#include "app/tform2.h"

#include "app/editor_settings.h"
#include "app/window_font.h"
#include "platform/richview/rv_style.h"
#include "platform/richview/widget/rich_view_edit.h"
#include "platform/ui/panel.h"

#include <algorithm>

TForm2* Form2 = nullptr;

namespace {

constexpr int kPanelHeight = 21;
constexpr int kSolutionHeight = 141;

} // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Aufgabe und Lösung "));
    setFont(windowFont());

    m_RSL = std::make_unique<RVStyle>();
    RSL = m_RSL.get();
    m_RSR = std::make_unique<RVStyle>();
    RSR = m_RSR.get();
    REL = new RichViewEdit(*RSL, this);
    REL->setObjectName(QStringLiteral("REL"));
    applyDocumentEditorSettings(*REL);
    RER = new RichViewEdit(*RSR, this);
    RER->setObjectName(QStringLiteral("RER"));
    applyDocumentEditorSettings(*RER);
    Panel1 = new Panel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setCaption(QStringLiteral("Aufgabe"));
    Panel2 = new Panel(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setCaption(QStringLiteral("Lösung"));
    setTabOrder(REL, RER);

    // Outer size 562 x 375; the client area is what the frame leaves of it.
    move(176, 164);
    resize(554, 341);
    layoutChildren();
}

TForm2::~TForm2()
{
    delete REL;
    REL = nullptr;
    delete RER;
    RER = nullptr;
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::layoutChildren()
{
    // The window is never shown, so it lays its children out itself instead of on a resize
    // event: Panel1 on top, RER at the bottom with Panel2 just above it, REL in between.
    const int width = this->width();
    const int height = this->height();
    Panel1->setGeometry(0, 0, width, kPanelHeight);
    RER->setGeometry(0, height - kSolutionHeight, width, kSolutionHeight);
    Panel2->setGeometry(0, height - kSolutionHeight - kPanelHeight, width, kPanelHeight);
    REL->setGeometry(0, kPanelHeight, width, std::max(0, height - 2 * kPanelHeight - kSolutionHeight));
}

void TForm2::setVisible(bool visible)
{
    if (!visible)
        QWidget::setVisible(false);
}
