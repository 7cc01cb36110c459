// Loads arbitrary bytes as a document in the own format, through the call the program makes.
#include "platform/richview/component_stream.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/ui/platform_error.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QMimeData>

#include <cstddef>
#include <cstdint>

namespace {

// A control class so that documents naming it reach the property streaming.
class FuzzControl : public RichControl {
public:
    QString className() const override { return QStringLiteral("TFuzzControl"); }
    QWidget* widget() override { return nullptr; }
    void writeProperties(ComponentWriter& writer) const override { writer.writeBinary(QStringLiteral("Data"), m_data); }
    void readProperties(ComponentReader& reader) override
    {
        m_data = reader.readBinary(QStringLiteral("Data"));
        reader.readBool(QStringLiteral("Visible"), true);
        reader.readIdent(QStringLiteral("SizeMode"), QString());
    }

private:
    QByteArray m_data;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    ClassRegistry::registerClass(QStringLiteral("TFuzzControl"), [] { return std::make_unique<FuzzControl>(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    RVStyle style;
    RichViewEditor editor(style);
    try {
        // The clipboard road: pasted into a document with text, styles merged.
        RVStyle targetStyle;
        RichViewEditor target(targetStyle);
        target.insertText(QStringLiteral("ab"));
        target.selectRange(0, 2, 0, 2);
        QMimeData mime;
        mime.setData(QString::fromLatin1(kRichViewMime), bytes);
        target.pasteMimeData(mime);
        (void)target.document().plainText();
        target.deleteUnusedStyles(true, true, true);
    } catch (const PlatformError&) {
    }
    try {
        editor.loadRVF(buffer);
        // What loaded must also work: text, a copy and a save.
        (void)editor.document().plainText();
        editor.selectRange(0, 0, editor.itemCount() - 1, 999);
        (void)editor.selectionDocument();
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        editor.saveRVF(out, false);
    } catch (const PlatformError&) {
    }
    return 0;
}
