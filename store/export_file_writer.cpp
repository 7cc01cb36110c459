#include "store/export_file_writer.h"

#include "platform/dataset/client_dataset.h"
#include "platform/ui/platform_error.h"
#include "platform/ui/ui.h"

#include <QDir>

#include <utility>

ExportFileWriter::ExportFileWriter(ClientDataSet& QDX, Ui& ui, FileDialog& SaveDialog1, QString BaseFolder)
    : m_QDX(QDX)
    , m_ui(ui)
    , m_SaveDialog1(SaveDialog1)
    , m_BaseFolder(std::move(BaseFolder))
{
}

QString ExportFileWriter::exportFolder(const QString& BaseFolder)
{
    return BaseFolder + QStringLiteral("export_import");
}

bool ExportFileWriter::WriteExportFile()
{
    const QString folder = exportFolder(m_BaseFolder);
    if (!QDir(folder).exists() && !QDir().mkdir(folder))
        throw PlatformError(QStringLiteral("ErorDirCreate ") + folder);

    m_SaveDialog1.defaultExt = QStringLiteral("xml");
    m_SaveDialog1.fileName.clear();
    m_SaveDialog1.filter = QStringLiteral("Lehrpult Import *.xml|*.xml");
    m_SaveDialog1.filterIndex = 1;
    m_SaveDialog1.initialDir = folder + QDir::separator();
    m_SaveDialog1.title = QStringLiteral("Exportdatei f\u00fcr Lehrpult erstellen");
    if (!m_ui.executeSaveDialog(m_SaveDialog1))
        return false;

    BusyCursor busy(m_ui);
    // The table writes through a temporary file that replaces the target only when complete;
    // refused and allowed as a direct write of the file would be.
    m_QDX.saveToFile(m_SaveDialog1.fileName, ClientDataSet::Format::Xml);
    return true;
}
