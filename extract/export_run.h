#pragma once

#include "extract/splitter_state.h"

#include <QString>

#include <functional>

class ClientDataSet;
class QWidget;
class RichViewEditor;
class SplitterObserver;
class Ui;

// What the export command works on: TForm1's and Form2's components, borrowed for one command.
struct ExportRunComponents {
    RichViewEditor& RE;
    RichViewEditor& REL;
    RichViewEditor& RER;
    std::function<void(const QString&)> setPanel1Caption; // Form2's Panel1
    QString userText; // EUser's text
    QWidget* EUser = nullptr;
    QString subjectText; // EFach's text
    QWidget* EFach = nullptr;
    ClientDataSet& QDX;
    Ui& ui;
    std::function<bool()> storeLesson; // StoreLesson of the pair in REL/RER; false: not stored
    std::function<bool()> writeExportFile; // WriteExportFile; false: nothing written (cancelled)
    SplitterObserver* observer = nullptr; // told what the splitter decides; the export has none
};

// What one export command came to, as it reports it to whoever acts on it (pultimp-cli's exit
// status), instead of being read back from the messages it showed.
struct ExportOutcome {
    enum class End {
        Refused, // a check before the first pass failed ("Zuerst Texte erzeugen", ...)
        Complete, // the splitter reached the end of the document
        Stopped, // the splitter stopped the run (order error or missing solution)
        Failed, // an error ended a pass, the symbol font protection or the export file
    };
    End end = End::Refused;
    // TaskNumberText when the run stopped or failed; empty when no task was found.
    QString stoppedAtTask;
    // Pairs the lesson record writer could not store ("Can not Insert Lesson", ...).
    int lostLessons = 0;
    // Records of QDX when the command ended.
    int lessons = 0;
    // The question was answered yes (the export file writer was called) ...
    bool fileAttempted = false;
    // ... and the export file was written.
    bool fileWritten = false;
};

// The export command (ExportBtnClick): checks the document, the user name and the subject,
// protects symbol-font text once, then splits and stores pair after pair until the splitter
// reaches the end of the document or stops the run; at the end it beeps, asks whether to write
// the export file (with the lesson count in the question) and writes it on "&Ja".
//
// A run begins with TaskStart at 0 and empties QDX in its first pass; a run resumed after an
// error keeps what the table holds. An error of a pass (the number conversion, the record
// writer, the export file) passes on to the caller after the pass's closing step; the state then
// keeps the positions reached. The default cursor shows however the command ends.
class ExportRun {
public:
    ExportRun(ExportRunComponents components, SplitterState& state);

    void ExportBtnClick();
    // What the last ExportBtnClick came to, also when it ended by an error.
    const ExportOutcome& outcome() const { return m_outcome; }

private:
    // Clears the modified flags; at the end of a run asks the question and ends the loop.
    void closePass(bool& running);

    void runPasses();

    ExportRunComponents m_c;
    SplitterState& m_state;
    ExportOutcome m_outcome;
};
