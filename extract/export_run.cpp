/*
 * Moves one document pair by pair through the splitter into storeLesson and notes how the command
 * ended. ExportBtnClick makes the checks and fills the outcome, runPasses loops, and closePass
 * decides after each pass, also one that threw, whether the loop goes on. They share m_state,
 * which belongs to the caller and must outlive the command: a TaskStart other than 0 lets the next
 * command carry on there, 0 after a pass means that the run is over.
 */
#include "extract/export_run.h"

#include "extract/symbol_font_protection.h"
#include "extract/task_splitter.h"
#include "platform/dataset/client_dataset.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/ui/ui.h"

#include <utility>

ExportRun::ExportRun(ExportRunComponents components, SplitterState& state)
    : m_c(std::move(components))
    , m_state(state)
{
}

// A run that ended without finding a task asks nothing even if records are stored; it takes the
// second branch.
void ExportRun::closePass(bool& running)
{
    m_c.REL.setModified(false);
    m_c.RER.setModified(false);
    const bool runEnded = m_state.TaskStart == 0;
    if (m_c.QDX.recordCount() > 0 && runEnded && !m_state.foundNoTask()) {
        m_c.ui.setBusyCursor(false);
        running = false;
        m_c.ui.beep();
        const QString question = QString::number(m_c.QDX.recordCount())
            + QStringLiteral(" Aufgaben und L\u00f6sungen bearbeitet.\r"
                             "M\u00f6chten Sie jetzt die Exportdatei f\u00fcr den\r"
                             "Import in Lehrpult(XML) erstellen?");
        if (m_c.ui.confirm(question)) {
            // Set before the call, so that it also holds when writeExportFile throws.
            m_outcome.fileAttempted = true;
            m_outcome.fileWritten = m_c.writeExportFile();
        }
    } else if (runEnded) {
        // The end was reached with nothing stored (every store failed, or the run stopped):
        // without this the next pass would start again at the first item, forever.
        running = false;
    }
}

void ExportRun::ExportBtnClick()
{
    m_outcome = ExportOutcome();
    // The smallest document that passes has a task marker, one text and a solution marker.
    if (m_c.RE.itemCount() < 3) {
        m_c.ui.showMessage(QStringLiteral("Zuerst Texte erzeugen"));
        return;
    }
    if (m_c.userText.isEmpty()) {
        m_c.ui.setFocus(m_c.EUser);
        m_c.ui.showMessage(QStringLiteral("Bitte Benutzername angeben"));
        return;
    }
    if (m_c.subjectText.isEmpty()) {
        m_c.ui.setFocus(m_c.EFach);
        m_c.ui.showMessage(QStringLiteral("Bitte Fach angeben"));
        return;
    }
    const auto where = [this] { return m_state.foundNoTask() ? QString() : m_state.TaskNumberText; };
    try {
        runPasses();
    } catch (...) {
        m_outcome.end = ExportOutcome::End::Failed;
        m_outcome.stoppedAtTask = where();
        // An error can leave the table closed, hence the test before counting.
        m_outcome.lessons = m_c.QDX.active() ? m_c.QDX.recordCount() : 0;
        throw;
    }
    m_outcome.end = m_state.StopRun ? ExportOutcome::End::Stopped : ExportOutcome::End::Complete;
    if (m_state.StopRun)
        m_outcome.stoppedAtTask = where();
    m_outcome.lessons = m_c.QDX.recordCount();
}

void ExportRun::runPasses()
{
    bool running = true;
    BusyCursor busy(m_c.ui);
    ProtectSymbolFonts(m_c.RE);

    TaskSplitter splitter(m_c.RE, m_c.REL, m_c.RER, m_c.ui, m_c.setPanel1Caption);
    splitter.setObserver(m_c.observer);
    while (running) {
        // Later passes of a run have TaskStart above or below 0 but not at it, since closePass
        // ends the loop at 0; so this empties the table only at the start.
        if (m_c.QDX.recordCount() > 0 && m_state.TaskStart == 0)
            m_c.QDX.emptyDataSet();
        try {
            splitter.SplitNextPair(m_state);
            if (!m_state.StopRun && !m_c.storeLesson())
                ++m_outcome.lostLessons;
        } catch (...) {
            closePass(running);
            throw;
        }
        // Comes before the StopRun test, so that a stopped run can still offer the pairs stored so
        // far.
        closePass(running);
        if (m_state.StopRun)
            break;
    }
}
