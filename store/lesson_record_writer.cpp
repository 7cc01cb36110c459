#include "store/lesson_record_writer.h"

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_field.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/ui/ui.h"

#include <QVariantList>

#include <optional>

namespace {

constexpr TDateTime kZeroDateTime = 0.0;

void assignGuardedZero(DataField& field)
{
    LessonRecordWriter::assignGuarded([&field] { field.setAsInteger(0); });
}

} // namespace

LessonRecordWriter::LessonRecordWriter(
    ClientDataSet& QDX, Ui& ui, const DateTimeFormats& formats, const Clock& clock)
    : m_QDX(QDX)
    , m_ui(ui)
    , m_formats(formats)
    , m_clock(clock)
    , m_roundTrip(formats)
{
}

void LessonRecordWriter::assignGuarded(const std::function<void()>& assign)
{
    try {
        assign();
    } catch (...) {
        assign();
    }
}

TDateTime LessonRecordWriter::now() const
{
    // Reading a text back is the slow half of the conversion, and within one second the clock
    // gives the same text again: the value read last is kept for that text (the writer lives
    // for one lesson, the clock's second for many).
    struct ReadBack {
        QString text;
        DateTimeFormats formats;
        TDateTime value = 0.0;
    };
    if (m_roundTrip.direct())
        return m_roundTrip.convert(toTDateTime(m_clock.now()));
    static std::optional<ReadBack> last;
    const QString text = dateTimeToText(toTDateTime(m_clock.now()), m_formats);
    if (!last || last->text != text || last->formats.shortDate != m_formats.shortDate
        || last->formats.longTime != m_formats.longTime || last->formats.locale != m_formats.locale)
        last = ReadBack{text, m_formats, textToDateTime(text, m_formats)};
    return last->value;
}

bool LessonRecordWriter::StoreLesson(TDateTime StartTime, int TaskNumber, const QString& userText,
    const QString& subjectText, RichViewEditor& REL, RichViewEditor& RER)
{
    LessonTime = StartTime + TaskNumber / 10000.0;
    LessonTime = m_roundTrip.convert(LessonTime);

    const bool found = m_QDX.locate(QStringLiteral("Clausur; Lesson; Indent"),
        QVariantList { QVariant(kZeroDateTime), QVariant(LessonTime), QVariant(QStringLiteral("L")) });
    return found ? updateRecord(userText, subjectText, REL, RER) : insertRecord(userText, subjectText, REL, RER);
}

bool LessonRecordWriter::updateRecord(
    const QString& userText, const QString& subjectText, RichViewEditor& REL, RichViewEditor& RER)
{
    try {
        m_QDX.edit();
        m_QDX.fieldByName(QStringLiteral("Autorupd")).setAsString(userText);
        m_QDX.fieldByName(QStringLiteral("Datetimeupd")).setAsDateTime(now());
        m_QDX.fieldByName(QStringLiteral("Desc1")).setAsString(subjectText);
        m_QDX.fieldByName(QStringLiteral("Desc2")).setAsString(QString());
        m_QDX.fieldByName(QStringLiteral("Desc3")).setAsString(QString());
        assignGuardedZero(m_QDX.fieldByName(QStringLiteral("Int1")));
        assignGuardedZero(m_QDX.fieldByName(QStringLiteral("Int2")));
        StoreEditorDocument(REL, m_QDX.fieldByName(QStringLiteral("Body1")));
        StoreEditorDocument(RER, m_QDX.fieldByName(QStringLiteral("Body2")));
        m_QDX.post();
    } catch (...) {
        m_QDX.cancel();
        m_ui.showMessage(QStringLiteral("Can not Update Lesson"));
        return false;
    }
    return true;
}

bool LessonRecordWriter::insertRecord(
    const QString& userText, const QString& subjectText, RichViewEditor& REL, RichViewEditor& RER)
{
    try {
        m_QDX.insert();
        m_QDX.fieldByName(QStringLiteral("Clausur")).setAsDateTime(kZeroDateTime);
        m_QDX.fieldByName(QStringLiteral("Lesson")).setAsDateTime(LessonTime);
        m_QDX.fieldByName(QStringLiteral("Indent")).setAsString(QStringLiteral("L"));
        m_QDX.fieldByName(QStringLiteral("Position")).setAsInteger(0);
        m_QDX.fieldByName(QStringLiteral("Autornew")).setAsString(userText);
        m_QDX.fieldByName(QStringLiteral("Autorupd")).setAsString(userText);
        m_QDX.fieldByName(QStringLiteral("Datetimenew")).setAsDateTime(now());
        m_QDX.fieldByName(QStringLiteral("Datetimeupd")).setAsDateTime(now());
        m_QDX.fieldByName(QStringLiteral("Datefirstused")).setAsDateTime(kZeroDateTime);
        m_QDX.fieldByName(QStringLiteral("Datelastused")).setAsDateTime(kZeroDateTime);
        m_QDX.fieldByName(QStringLiteral("Clausurfirst")).setAsDateTime(kZeroDateTime);
        m_QDX.fieldByName(QStringLiteral("Clausurlast")).setAsDateTime(kZeroDateTime);
        m_QDX.fieldByName(QStringLiteral("Subject")).setAsString(QString());
        m_QDX.fieldByName(QStringLiteral("Desc1")).setAsString(subjectText);
        m_QDX.fieldByName(QStringLiteral("Desc2")).setAsString(QString());
        m_QDX.fieldByName(QStringLiteral("Desc3")).setAsString(QString());
        assignGuardedZero(m_QDX.fieldByName(QStringLiteral("Int1")));
        assignGuardedZero(m_QDX.fieldByName(QStringLiteral("Int2")));
        m_QDX.fieldByName(QStringLiteral("Int3")).setAsInteger(0);
        m_QDX.fieldByName(QStringLiteral("Int4")).setAsInteger(0);
        m_QDX.fieldByName(QStringLiteral("Int5")).setAsInteger(0);
        StoreEditorDocument(REL, m_QDX.fieldByName(QStringLiteral("Body1")));
        StoreEditorDocument(RER, m_QDX.fieldByName(QStringLiteral("Body2")));
        m_QDX.post();
    } catch (...) {
        // Left pending, the half-filled record could be completed by a later operation.
        m_QDX.cancel();
        m_ui.showMessage(QStringLiteral("Can not Insert Lesson"));
        return false;
    }
    return true;
}

void LessonRecordWriter::StoreEditorDocument(RichViewEditor& editor, DataField& field)
{
    if (!editor.modified())
        return;
    editor.deleteUnusedStyles(true, true, true);
    // What a save into a stream would write, taken without the stream's copy; a short save is
    // not looked at.
    QByteArray bytes = editor.saveRVFBytes();
    // The whole stream goes into the blob, as loading the field from it would put it there,
    // but without the room the writer grew into: the table keeps every body until the export
    // is written.
    bytes.squeeze();
    field.setAsBytes(bytes);
}
