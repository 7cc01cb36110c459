#pragma once

#include <QString>

class ClientDataSet;
class Ui;

// The template step of the start-up: provides the working file DataFolder + WorkFileName (the
// binary datapacket) from the template DataFolder + "system/qdx.xml" when it is missing, loads
// it into the lesson table, switches the change log off and empties the table.
//
// Messages go through the Ui port. The template's load error and the closed-table error of the
// emptying after a failed load are not caught: they reach the caller's default error handling.
class TemplateStep {
public:
    // StoreChanged is the caller's flag (the main window's field); it must outlive the step.
    TemplateStep(Ui& ui, ClientDataSet& QDX, QString DataFolder, QString WorkFileName, bool& storeChanged);

    // Runs the step. Returns false when the template is missing too, after its message: the
    // start-up sequence ends there. Throws PlatformError as said above.
    bool run();

    // Writes the table to the working file in the binary form when StoreChanged is set, whole or
    // not at all (a failed write leaves no damaged file that would block every later start);
    // clears StoreChanged on success. Any failure is silent.
    void SaveWorkFile();
    // Loads the working file and switches the change log off; shows "File work.qdx is needed"
    // when it is missing and "Can not load File work.qdx" when it cannot be loaded.
    void LoadWorkFile();

    QString workFilePath() const;
    QString templatePath() const;

    // True when the table must be written to the working file.
    bool& StoreChanged;

private:
    Ui& m_ui;
    ClientDataSet& m_qdx;
    QString m_dataFolder;
    QString m_workFileName;
};
