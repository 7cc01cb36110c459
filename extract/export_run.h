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
    std::function<void()> storeLesson; // StoreLesson of the pair in REL/RER
    std::function<void()> writeExportFile; // WriteExportFile
    SplitterObserver* observer = nullptr; // told what the splitter decides; the export has none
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

private:
    // Clears the modified flags; at the end of a run asks the question and ends the loop.
    void closePass(bool& running);

    ExportRunComponents m_c;
    SplitterState& m_state;
};
