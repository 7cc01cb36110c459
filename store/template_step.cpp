/*
 * Gets the lesson table ready at start-up by way of the working file. When that file is missing
 * and the template is there, run() loads the template and saves it; it then reads the working file
 * back and empties the table. StoreChanged, shared with the caller by reference, decides whether a
 * save writes.
 */
#include "store/template_step.h"

#include "platform/dataset/client_dataset.h"
#include "platform/ui/platform_error.h"
#include "platform/ui/ui.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace {

// A folder of that name counts as missing.
bool fileExists(const QString& path)
{
    return QFileInfo(path).isFile();
}

} // namespace

TemplateStep::TemplateStep(
    Ui& ui, ClientDataSet& QDX, QString DataFolder, QString WorkFileName, bool& storeChanged)
    : StoreChanged(storeChanged)
    , m_ui(ui)
    , m_qdx(QDX)
    , m_dataFolder(std::move(DataFolder))
    , m_workFileName(std::move(WorkFileName))
{
}

QString TemplateStep::workFilePath() const
{
    // No separator is added, so the data folder must end with one.
    return m_dataFolder + m_workFileName;
}

QString TemplateStep::templatePath() const
{
    return m_dataFolder + QStringLiteral("system") + QDir::separator() + QStringLiteral("qdx.xml");
}

bool TemplateStep::run()
{
    if (!fileExists(workFilePath())) {
        if (!fileExists(templatePath())) {
            m_ui.showMessage(QStringLiteral("Datei qdx.xml wird im Ordner data\\system benötigt."));
            return false;
        }
        m_qdx.loadFromFile(templatePath());
        // Without this SaveWorkFile would return at once.
        StoreChanged = true;
        SaveWorkFile();
    }
    LoadWorkFile();
    // Records from the template thus stay in the file but not in the table.
    m_qdx.emptyDataSet();
    return true;
}

void TemplateStep::SaveWorkFile()
{
    if (!StoreChanged)
        return;
    const BusyCursor busy(m_ui);
    try {
        m_qdx.saveToFile(workFilePath(), ClientDataSet::Format::Binary);
        StoreChanged = false;
    } catch (const std::exception&) {
        // A working file that cannot be written is noticed by LoadWorkFile.
    }
}

void TemplateStep::LoadWorkFile()
{
    if (!fileExists(workFilePath())) {
        m_ui.showMessage(QStringLiteral("File work.qdx is needed"));
        return;
    }
    try {
        m_qdx.loadFromFile(workFilePath());
        m_qdx.setLogChanges(false);
    } catch (const std::exception&) {
        m_ui.showMessage(QStringLiteral("Can not load File work.qdx"));
    }
}
