#pragma once

#include "extract/export_run.h"
#include "extract/splitter_state.h"
#include "platform/ui/date_time.h"
#include "platform/ui/ui.h"
#include "store/lesson_table.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class Panel;
class TQOBAHelp;
class QLabel;
class QLineEdit;
class ConversionList;
class RichEdit;
class QToolButton;
class RichViewEdit;
class RVStyle;
class ToolBar;

// The main window: the only window the user sees. It owns the components below (their names are
// the system's own, in the order the window declares them) and wires its handlers to the units
// of the other folders. Every handler is entered through the application's default error
// handling, so an exception it lets through is shown and the window goes on.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Creates the window and runs FormCreate. The Ui and the Clock outlive the window.
    // conversions: the source editor's conversion list (null: the process-wide one, over the
    // converters of this machine); it outlives the window.
    TForm1(Ui& ui, const Clock& clock, QWidget* parent = nullptr, ConversionList* conversions = nullptr);
    ~TForm1() override;

    // --- published components ---
    ToolBar* ToolBar1 = nullptr;
    QToolButton* WordBtn = nullptr;
    QToolButton* RunBtn = nullptr;
    QToolButton* ExportBtn = nullptr;
    RichEdit* Editor = nullptr;
    QList<QIcon> ImageList1;
    FileDialog OpenDialog;
    FileDialog SaveDialog1;
    RichViewEdit* RE = nullptr;
    Panel* Panel1 = nullptr;
    RVStyle* RS = nullptr;
    QLineEdit* Edit1 = nullptr;
    QWidget* ToolButton1 = nullptr; // separator
    QWidget* ToolButton6 = nullptr; // separator
    QToolButton* HlpBtn = nullptr;
    QWidget* ToolButton8 = nullptr; // separator
    QLineEdit* EUser = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* EFach = nullptr;
    // The lesson table QDX and its field components QDXClausur ... QDXBody2.
    LessonTable Lessons;

    // --- published handlers ---
    void FormCreate();
    void FormShow();
    void FormResize();
    void WordBtnClick();
    void RunBtnClick();
    void ExportBtnClick();
    void HlpBtnClick();

    Ui& ui() const { return m_ui; }
    const Clock& clock() const { return m_clock; }

    // The user's date and time formats used for the start time; the system locale's by default.
    DateTimeFormats dateTimeFormats;

    // Fixed by FormShow, never changed afterwards.
    const QString& baseFolder() const { return BaseFolder; }
    const QString& dataFolder() const { return DataFolder; }
    const QString& workFileName() const { return WorkFileName; }
    TDateTime startTime() const { return StartTime; }
    bool storeChanged() const { return StoreChanged; }
    // The splitter's state between export commands, and the last lesson time stamp.
    const SplitterState& splitterState() const { return Splitter; }
    TDateTime lessonTime() const { return LessonTime; }
    // What the last export command came to (file written, run complete or stopped, and where).
    const ExportOutcome& lastExport() const { return m_lastExport; }
    // The help component FormShow creates (owned by this window); nullptr before.
    TQOBAHelp* help() const { return Help; }

    // True once FormShow refused the folder and asked the application to end.
    bool terminateRequested() const { return m_terminateRequested; }

    // The resize rule: the source editor's height for a client height, (clientHeight / 2 - 25)
    // cut toward zero; it may be 0 or less, which leaves the editor without visible area.
    static int editorHeightFor(int clientHeight);
    // The height FormResize last gave the source editor, as the rule computed it.
    int editorHeight() const { return m_editorHeight; }

    // The first show runs FormShow before the window becomes visible, so its messages come
    // first; a refused start never shows the window.
    void setVisible(bool visible) override;

signals:
    // FormShow asks the application to end (the message loop ends at its next turn).
    void terminate();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<RVStyle> m_RS; // RS; destroyed after RE, which refers to it

    QString BaseFolder;
    QString DataFolder;
    QString WorkFileName;
    TDateTime StartTime = 0.0;
    TQOBAHelp* Help = nullptr;
    bool StoreChanged = false;
    // TaskStart, SolutionStart, TaskNumberText, TaskNumber and StopRun.
    SplitterState Splitter;
    TDateTime LessonTime = 0.0;
    ExportOutcome m_lastExport;

    // The export run's steps on this window's components and Form2's editors.
    bool StoreLesson();
    bool WriteExportFile();

    void layoutChildren();
    void requestTerminate();

    Ui& m_ui;
    const Clock& m_clock;
    int m_editorHeight = 0;
    bool m_shown = false;
    bool m_terminateRequested = false;
};

// The main window, created first at start; lives until the process ends.
extern TForm1* Form1;
