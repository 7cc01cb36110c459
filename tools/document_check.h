#pragma once

#include "tools/check_report.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

struct RichItem;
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
    enum class Keep { NotPaired, InTableCell, NoObjectData, Unreadable };

    // Whether the working document's picture item shows an embedded object of the source.
    bool isObjectPicture(const RichItem& item) const;

private:
    TForm1& m_form1;
    TForm2& m_form2;
    ScriptedUi& m_ui;
    // The class names of the source's embedded objects by the bytes of their picture: the
    // working document shows an object that was not made live again by that picture. A picture
    // of the same bytes that the source also has as a plain picture is taken for an object only
    // when a restoration was tried on it.
    QHash<QByteArray, QString> m_objects;
    QSet<QByteArray> m_plainPictures;
    // The pictures of the working document that a restoration was tried on and failed, with why
    // (the picture items stay in place, so their pictures stay the same).
    QHash<const void*, Keep> m_failed;
};
