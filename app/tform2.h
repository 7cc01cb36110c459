#pragma once

#include <QWidget>

#include <memory>

class Panel;
class RichViewEdit;
class RVStyle;

// The task/solution window: an invisible holder of the task editor REL and the solution editor
// RER. It is created at start and never shown; it has no handlers of its own.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // --- published components ---
    RichViewEdit* REL = nullptr;
    RichViewEdit* RER = nullptr;
    RVStyle* RSR = nullptr;
    RVStyle* RSL = nullptr;
    Panel* Panel1 = nullptr;
    Panel* Panel2 = nullptr;

    // The window is never shown: a request to show it is ignored.
    void setVisible(bool visible) override;

private:
    void layoutChildren();

    // RSL and RSR; destroyed after the editors, which refer to them.
    std::unique_ptr<RVStyle> m_RSL;
    std::unique_ptr<RVStyle> m_RSR;
};

// The task/solution window, created after Form1; lives until the process ends.
extern TForm2* Form2;
