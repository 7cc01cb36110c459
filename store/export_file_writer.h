#pragma once

#include <QString>

class ClientDataSet;
class Ui;
struct FileDialog;

// Writes the whole lesson table as the one-line UTF-8 XML datapacket into the file the user
// picks in BaseFolder + "export_import" (created when missing). The table is left as it is, so
// the same records can be written again.
class ExportFileWriter {
public:
    // BaseFolder ends with the platform's separator. SaveDialog1 is set anew at every call.
    ExportFileWriter(ClientDataSet& QDX, Ui& ui, FileDialog& SaveDialog1, QString BaseFolder);

    // Throws PlatformError "ErorDirCreate <folder>" when the folder cannot be created (no dialog
    // is shown then), and the table's error when the file cannot be written. The file is
    // replaced whole or not at all: a failed write leaves an earlier file of that name intact,
    // except in a folder that takes no new files, where it is written in place (WholeFileWriter).
    // A cancelled dialog writes nothing. True when the file was written.
    bool WriteExportFile();

    static QString exportFolder(const QString& BaseFolder);

private:
    ClientDataSet& m_QDX;
    Ui& m_ui;
    FileDialog& m_SaveDialog1;
    QString m_BaseFolder;
};
