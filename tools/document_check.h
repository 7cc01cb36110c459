#pragma once

#include "tools/check_report.h"

#include <QByteArray>
#include <QHash>
#include <QString>

class ScriptedUi;
class TForm1;
class TForm2;

// The dry run behind `pultimp-cli check`: the document goes through the program's own
// preparation pass and export run, but the export's store only records what it is given, so
// nothing is stored and no file is written; then the working document is looked over for what
// the export would not say. The windows are borrowed; Form1 has the document opened in its
// source editor (WordBtnClick) and has not shown itself (no working folder is needed, none is
// touched). Messages and questions go to the scripted Ui and are read from its log.
class DocumentCheck {
public:
    DocumentCheck(TForm1& form1, TForm2& form2, ScriptedUi& ui);

    // The preparation pass of RunBtnClick, on the same editors, with every restoration of an
    // embedded object watched, so that the objects that stay pictures are known with the reason.
    // Errors pass on, as from RunBtnClick.
    void prepare();

    // The export run on the prepared document, then the report. Every message the run gives
    // (the stop) is taken from the Ui.
    CheckReport check(const QString& documentName);

    // Why an embedded object stays a picture.
    enum class Keep { NotPaired, NoObjectData, Unreadable };

private:
    struct SourceObject {
        QString className;
        bool attempted = false;
        Keep reason = Keep::NotPaired;
    };

    TForm1& m_form1;
    TForm2& m_form2;
    ScriptedUi& m_ui;
    // The source's embedded objects by the bytes of their picture, as the working document
    // shows an object that was not made live again.
    QHash<QByteArray, SourceObject> m_objects;
};
