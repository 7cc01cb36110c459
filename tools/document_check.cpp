/*
 * Checks a task document without exporting it: the real preparation pass and the real export run
 * work on the forms, but the lesson store is replaced by a recorder. prepare() has to come before
 * check(), because it prepares the working document and fills the sets that tell an object's
 * picture from a plain one. In check() the run reports item numbers to the recorder; these become
 * pairs and an owner for the items, and the warnings about markers, lost content, near misses and
 * objects build on them. Message texts from the run's log decide why it stopped.
 */
#include "tools/document_check.h"

#include "app/tform1.h"
#include "app/tform2.h"
#include "extract/export_run.h"
#include "extract/marker_text.h"
#include "extract/splitter_observer.h"
#include "olecontainer/tolecontainer.h"
#include "platform/richedit/rich_edit.h"
#include "platform/richview/rich_document.h"
#include "platform/richview/widget/rich_view_edit.h"
#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/ui/default_error_handling.h"
#include "platform/ui/panel.h"
#include "platform/ui/scripted_ui.h"
#include "prepare/preparation_pass.h"
#include "prepare/restore_embedded_object.h"
#include "tools/near_miss_rules.h"

#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <map>
#include <optional>

namespace {

constexpr qsizetype kExcerptLength = 60;
constexpr qsizetype kFirstWordsLength = 40;

// Both texts must match the beginning of the messages the export run shows: check() compares them
// to tell which stop it was, and reads the task number from what follows this one.
const QString kMissingSolutionMessage = QStringLiteral("Hinweis: Keine L\u00f6sung zur Aufgabe ");
const QString kOrderMessageStart = QStringLiteral("Fehler: Die Reihenfolge");

// The beginning of the document's plain text with its white space simplified, as far as the
// excerpt goes: a long task is not made into one string for its first words.
void appendText(const RichDocument& document, QString& text)
{
    // The limit of 240 characters is tested before an item is added, so one long item may go past
    // it. The recursion for cells appends to the same string and therefore stops at the same
    // limit.
    for (int i = 0; i < document.itemCount() && text.size() < 4 * kExcerptLength; ++i) {
        const RichItem& item = document.item(i);
        if (i > 0 && (item.paragraphStart || item.lineBreak))
            text += QLatin1Char(' ');
        if (item.isText())
            text += item.text;
        else if (item.styleNo == rvsTab)
            text += QLatin1Char(' ');
        if (!item.table)
            continue;
        for (const auto& row : item.table->rows) {
            for (const RichTableCell& cell : row) {
                text += QLatin1Char(' ');
                appendText(*cell.document, text);
            }
        }
    }
}

QString excerpt(const RichDocument& document)
{
    QString text;
    appendText(document, text);
    QString simple = text.simplified();
    // If 240 gathered characters shrink to fewer than 60, more words may follow behind the blanks.
    // A document with less than 240 was already read to its end and needs no second try.
    if (simple.size() < kExcerptLength && text.size() >= 4 * kExcerptLength)
        simple = document.plainText().simplified(); // mostly white space so far: all of it
    return simple.left(kExcerptLength);
}

// Shortens at a word boundary if that leaves more than 20 characters. "Berechne die Summe der
// ersten hundert natürlichen Zahlen" has the last space of its first 40 characters at index 37, so
// the result ends with "hundert…". A long word without such a space is cut at 40.
QString firstWords(const QString& text)
{
    const QString simple = text.simplified();
    if (simple.size() <= kFirstWordsLength)
        return simple;
    QString cut = simple.left(kFirstWordsLength);
    const qsizetype space = cut.lastIndexOf(QLatin1Char(' '));
    if (space > kFirstWordsLength / 2)
        cut.truncate(space);
    return cut + QStringLiteral("\u2026");
}

// Numbers compared as the lesson key does: by value, so "007" and "7" are one lesson.
QString numberKey(const QString& digits)
{
    // The last digit is kept, so "000" becomes "0". An empty string stays empty, which check()
    // takes as no number.
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits[first] == u'0')
        ++first;
    return digits.mid(first);
}

// The digits after the first "lösung=" of a solution marker (spaces passed over).
QString solutionNumber(const QString& text)
{
    // The position found in the lowered copy is used in the original text, so lowerAToZ has to
    // keep the length. The marker word with its "=" is seven characters, hence at + 7 below.
    const qsizetype at = MarkerText::lowerAToZ(text).indexOf(QStringLiteral("l\u00f6sung="));
    QString digits;
    if (at < 0)
        return digits;
    // "lösung= 12 b" gives "12": blanks are passed over before the first digit, and after it the
    // first non-digit ends the number.
    for (qsizetype i = at + 7; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9')
            digits.append(c);
        else if (!digits.isEmpty() || c != u' ')
            break;
    }
    return digits;
}

// Where one splitter call took its pair from, as the splitter reports it.
struct CallRecord {
    // Item numbers of the working document; -1 means that the splitter reported no such item. The
    // first and last item of a range both belong to it.
    int taskMarker = -1;
    int taskFirst = -1, taskLast = -1;
    int taskEnd = -1; // the marker that ended the task; -1: the end of the document
    int solutionMarker = -1;
    int solutionFirst = -1, solutionLast = -1;
    int solutionEnd = -1;
    int refused = -1; // the solution marker without the task's number
};

// What is kept of a stored lesson. number holds the task's number as text, such as "007", and
// taskNumber its value 7, by which pairs are recognised as the same lesson.
struct RecordedPair {
    CallRecord call;
    QString number; // TaskNumberText
    int taskNumber = 0;
    bool taskEmpty = true;
    bool solutionEmpty = true;
    QString taskText;
    QString solutionText;
};

// The store of the dry run: instead of a lesson record it keeps what the pair is and where it
// came from; the splitter tells it the items.
class RecordingStore : public SplitterObserver {
public:
    void taskOpened(int markerItem) override { m_call.taskMarker = markerItem; }
    void solutionOpened(int markerItem) override { m_call.solutionMarker = markerItem; }
    // The same call closes both ranges. Until a solution was opened it is taken as the task's end,
    // so the splitter has to report that end before solutionOpened().
    void rangeClosed(int markerItem) override
    {
        (m_call.solutionMarker < 0 ? m_call.taskEnd : m_call.solutionEnd) = markerItem;
    }
    void rangeCopied(int first, int last, bool task) override
    {
        (task ? m_call.taskFirst : m_call.solutionFirst) = first;
        (task ? m_call.taskLast : m_call.solutionLast) = last;
    }
    void solutionRefused(int markerItem) override { m_call.refused = markerItem; }

    // Called by check() through storeLesson while the two editors still hold the pair's content.
    // An editor whose modified() is false counts as empty, whatever its document contains.
    void store(const SplitterState& state, const RichViewEditor& REL, const RichViewEditor& RER)
    {
        RecordedPair pair;
        pair.call = m_call;
        pair.number = state.TaskNumberText;
        pair.taskNumber = state.TaskNumber;
        pair.taskEmpty = !REL.modified();
        pair.solutionEmpty = !RER.modified();
        pair.taskText = excerpt(REL.document());
        pair.solutionText = excerpt(RER.document());
        pairs.push_back(std::move(pair));
        // Without this reset the next call would still carry the old solution marker, and
        // rangeClosed() would take the end of the next task for a solution's end.
        m_call = {};
        nextTaskStart = state.TaskStart;
    }

    // The call that stopped the run or failed (nothing stored for it).
    const CallRecord& pendingCall() const { return m_call; }

    // In the order of storing; check() builds its report pairs at the same indexes.
    std::vector<RecordedPair> pairs;
    int nextTaskStart = 0; // where the call after the last stored pair began its task search

private:
    CallRecord m_call;
};

// Pictures, live objects, objects that stay pictures and tables of items first..last.
template <typename IsObjectPicture>
void countItems(const RichDocument& document, int first, int last, const IsObjectPicture& isObjectPicture,
    CheckReport::Counts& counts)
{
    // A range that was not copied has first = -1 and is skipped; an empty cell has last = -1 and
    // ends at once.
    for (int i = first; i >= 0 && i <= last; ++i) {
        const RichItem& item = document.item(i);
        if (item.styleNo == rvsPicture || item.styleNo == rvsHotPicture)
            ++(isObjectPicture(item) ? counts.objectPictures : counts.pictures);
        else if (item.styleNo == rvsComponent)
            ++counts.objects;
        if (item.table) {
            ++counts.tables;
            for (const auto& row : item.table->rows)
                for (const RichTableCell& cell : row)
                    countItems(*cell.document, 0, cell.document->itemCount() - 1, isObjectPicture, counts);
        }
    }
}

// Paragraph numbers and first words of the working document.
class Paragraphs {
public:
    // Keeps a reference, so the document must outlive this object, and its items must not change
    // while the numbers are in use.
    explicit Paragraphs(const RichDocument& document)
        : m_document(document)
    {
        const int count = document.itemCount();
        m_paragraphOf.resize(std::size_t(count));
        int paragraph = 0;
        for (int k = 0; k < count; ++k) {
            // The first item opens paragraph 1 even without its flag, so no item of the document
            // has number 0, and 0 stays free for "no item".
            if (k == 0 || document.item(k).paragraphStart) {
                ++paragraph;
                m_starts.push_back(k);
            }
            m_paragraphOf[std::size_t(k)] = paragraph;
        }
    }

    int count() const { return int(m_starts.size()); }
    // From 1; 0 for no item.
    int of(int item) const { return item < 0 ? 0 : m_paragraphOf[std::size_t(item)]; }
    int firstItem(int paragraph) const { return m_starts[std::size_t(paragraph - 1)]; }
    int endItem(int paragraph) const
    {
        return paragraph < count() ? m_starts[std::size_t(paragraph)] : m_document.itemCount();
    }
    QString text(int paragraph) const
    {
        if (paragraph <= 0)
            return {};
        QString text;
        for (int k = firstItem(paragraph); k < endItem(paragraph) && text.size() < 4 * kFirstWordsLength;
             ++k) {
            if (m_document.item(k).isText())
                text += m_document.item(k).text;
        }
        return firstWords(text);
    }

private:
    const RichDocument& m_document;
    std::vector<int> m_paragraphOf;
    std::vector<int> m_starts;
};

// The text items stay separate strings instead of one joined text, so the near-miss rules can see
// where a paragraph is split.
QStringList runsOf(const RichDocument& document, int first, int end)
{
    QStringList runs;
    for (int k = first; k < end; ++k) {
        if (document.item(k).isText())
            runs.append(document.item(k).text);
    }
    return runs;
}

QString keepReason(DocumentCheck::Keep reason, bool inTable)
{
    // The two reasons that lie in the data return at once. The others depend on the place, and
    // there the table comes before the missing neighbour.
    switch (reason) {
    case DocumentCheck::Keep::NoObjectData:
        return QStringLiteral("seine Daten ergeben kein Objekt, das sich einf\u00fcgen l\u00e4sst");
    case DocumentCheck::Keep::Unreadable:
        return QStringLiteral("seine Daten lassen sich nicht lesen (besch\u00e4digt oder unbekannt)");
    case DocumentCheck::Keep::InTableCell:
    case DocumentCheck::Keep::NotPaired:
        break;
    }
    if (inTable || reason == DocumentCheck::Keep::InTableCell)
        return QStringLiteral("es steht in einer Tabelle, wo die Aufbereitung keine Objekte einsetzt");
    return QStringLiteral("die Aufbereitung fand sein Bild nicht direkt hinter seiner Stelle im Text");
}

} // namespace

DocumentCheck::DocumentCheck(TForm1& form1, TForm2& form2, ScriptedUi& ui)
    : m_form1(form1)
    , m_form2(form2)
    , m_ui(ui)
{
}

void DocumentCheck::prepare()
{
    RichEdit& editor = *m_form1.Editor;
    // The formats of the freshly loaded source hold every embedded object and every plain
    // picture with its bytes, once each: quicker than a walk over the text.
    for (const QTextFormat& format : editor.sourceDocument()->allFormats()) {
        if (format.objectType() == kEmbeddedObjectFormatType) {
            const auto object = format.property(kEmbeddedObjectProperty).value<EmbeddedObject>();
            // Keyed by the picture's bytes, because isObjectPicture() later has just a picture of
            // the working document to look the object up with.
            m_objects.insert(object.pictureData, object.className);
        } else if (format.isImageFormat() && format.hasProperty(kPictureDataProperty)) {
            m_plainPictures.insert(format.property(kPictureDataProperty).toByteArray());
        }
    }
    RichViewEdit& RE = *m_form1.RE;
    // RunBtnClick's pass; each restoration is looked at before and after, on the picture it is
    // to replace, without changing what it does.
    const auto restore = [this, &RE] {
        const int item = RE.currentItemNo();
        // Picture and place must be read before the restoration, which replaces this item when it
        // succeeds. The address serves as a key and holds as long as the document keeps that
        // picture.
        const void* picture = item >= 0 ? RE.document().item(item).picture().get() : nullptr;
        const bool inTableCell = RE.inplaceEditorActive();
        // After a success the current item is a component. Otherwise the reason is chosen in this
        // order: inside a cell, then an object on the clipboard that could not be read, then no
        // object there.
        RestoreEmbeddedObject(RE, &RE, m_ui);
        // A failed restoration leaves the object on the clipboard.
        if (picture && RE.currentItemStyle() != rvsComponent)
            m_failed.insert(picture,
                inTableCell                               ? Keep::InTableCell
                    : TOleContainer::ClipboardHasObject() ? Keep::Unreadable
                                                          : Keep::NoObjectData);
    };
    PreparationPass(editor, RE, m_ui, m_form1.Edit1, restore).run();
}

// A failed restoration is known by the picture itself. Otherwise the bytes decide: they must
// belong to an embedded object and to no plain picture, so a picture that occurs in both ways
// counts as plain.
bool DocumentCheck::isObjectPicture(const RichItem& item) const
{
    const RichPicture* picture = item.picture().get();
    if (!picture)
        return false;
    return m_failed.contains(picture)
        || (m_objects.contains(picture->data) && !m_plainPictures.contains(picture->data));
}

CheckReport DocumentCheck::check(const QString& documentName)
{
    RichViewEdit& RE = *m_form1.RE;
    // Shared by the run, which fills it, and the store, which copies from it for a pair. After a
    // failed run its number text still helps to explain the stop.
    SplitterState state;
    RecordingStore store;
    ExportRunComponents components {
        .RE = RE,
        .REL = *m_form2.REL,
        .RER = *m_form2.RER,
        .setPanel1Caption = [this](const QString& caption) { m_form2.Panel1->setCaption(caption); },
        // The run asks for both; the check stores nothing under them.
        .userText = QStringLiteral("-"),
        .EUser = m_form1.EUser,
        .subjectText = QStringLiteral("-"),
        .EFach = m_form1.EFach,
        .QDX = m_form1.Lessons.QDX,
        .ui = m_ui,
        .storeLesson =
            [&] {
                // Returning true reports the lesson as stored, so the run goes on to the next
                // pair.
                store.store(state, *m_form2.REL, *m_form2.RER);
                return true;
            },
        .writeExportFile = [] { return false; }, // never asked for: the table stays empty
        .observer = &store,
    };
    // Log entries from before the run, such as those of prepare(), must not be taken for its stop
    // message.
    const qsizetype mark = m_ui.log.size();
    ExportRun run(std::move(components), state);
    runGuarded(m_ui, [&] { run.ExportBtnClick(); });
    // The run's own message where it did not reach the end of the document.
    QString stopMessage;
    // Goes over the new log entries until the first message or error, and not at all after a
    // complete run. "message: Hinweis: …" is kept without its prefix.
    for (qsizetype i = mark;
         run.outcome().end != ExportOutcome::End::Complete && i < m_ui.log.size() && stopMessage.isEmpty();
         ++i) {
        for (const QString& prefix : { QStringLiteral("message: "), QStringLiteral("error: ") }) {
            if (m_ui.log[i].startsWith(prefix))
                stopMessage = m_ui.log[i].mid(prefix.size());
        }
    }

    // The recorded item numbers index this document, so it has to be the one the run read, with
    // its items unchanged.
    const RichDocument& document = RE.document();
    const int itemCount = document.itemCount();
    const Paragraphs paragraphs(document);
    CheckReport report;
    report.document = documentName;
    const auto warn = [&](const char* kind, int item, const QString& message) {
        const int line = paragraphs.of(item);
        report.warnings.push_back({ QString::fromLatin1(kind), line, paragraphs.text(line), message });
    };

    // The pairs, and which pair each item of the document went into.
    std::vector<int> owner(std::size_t(itemCount), -1); // pair * 2, + 1 for its solution
    std::vector<bool> takenMarker(std::size_t(itemCount), false);
    std::map<QString, std::size_t> firstPairOfNumber;
    for (std::size_t p = 0; p < store.pairs.size(); ++p) {
        const RecordedPair& recorded = store.pairs[p];
        const CallRecord& call = recorded.call;
        // Pair 2 marks its task's items with 4 and its solution's with 5; later o / 2 gives the
        // pair back and o % 2 the part. Items that no range took keep -1.
        for (int k = call.taskFirst; k >= 0 && k <= call.taskLast; ++k)
            owner[std::size_t(k)] = int(2 * p);
        for (int k = call.solutionFirst; k >= 0 && k <= call.solutionLast; ++k)
            owner[std::size_t(k)] = int(2 * p + 1);
        for (const int marker : { call.taskMarker, call.solutionMarker }) {
            if (marker >= 0)
                takenMarker[std::size_t(marker)] = true;
        }

        CheckReport::Pair pair;
        pair.task = recorded.number;
        pair.line = paragraphs.of(call.taskMarker);
        pair.taskText = recorded.taskText;
        pair.solutionLine = paragraphs.of(call.solutionMarker);
        pair.solutionText = recorded.solutionText;
        const auto isObjectPicture = [this](const RichItem& item) { return this->isObjectPicture(item); };
        countItems(document, call.taskFirst, call.taskLast, isObjectPicture, pair.taskCounts);
        countItems(document, call.solutionFirst, call.solutionLast, isObjectPicture, pair.solutionCounts);
        // Made from the value, so "007" and "7" meet under the key "7".
        const QString key = QString::number(recorded.taskNumber);
        const auto earlier = firstPairOfNumber.find(key);
        // For a third task 5 the line is again that of the first one, because the map keeps the
        // first pair of a number.
        if (earlier != firstPairOfNumber.end()) {
            pair.action = QStringLiteral("update");
            pair.updatesLine = report.pairs[earlier->second].line;
        } else {
            firstPairOfNumber.emplace(key, p);
            pair.action = recorded.solutionEmpty ? QStringLiteral("empty_solution") : QStringLiteral("new");
        }
        report.pairs.push_back(pair);
    }

    // Warnings about each pair.
    for (std::size_t p = 0; p < store.pairs.size(); ++p) {
        const RecordedPair& recorded = store.pairs[p];
        const CheckReport::Pair& pair = report.pairs[p];
        const CallRecord& call = recorded.call;
        if (pair.action == QLatin1String("update")) {
            QString message
                = QStringLiteral("Die Aufgabennummer %1 kommt schon in Absatz %2 vor: diese Aufgabe "
                                 "ersetzt die Lektion von dort.")
                      .arg(pair.task)
                      .arg(pair.updatesLine);
            if (recorded.taskEmpty)
                message += QStringLiteral(
                    " Weil diese Aufgabe leer ist, bleibt dort der Aufgabentext von Absatz %1.")
                               .arg(pair.updatesLine);
            if (recorded.solutionEmpty)
                message += QStringLiteral(
                    " Weil ihre L\u00f6sung leer ist, bleibt die L\u00f6sung von Absatz %1.")
                               .arg(pair.updatesLine);
            warn("duplicate_task", call.taskMarker, message);
        }
        // Not an else: an empty task that repeats a number gets this warning beside the one above.
        if (recorded.taskEmpty)
            warn("empty_task", call.taskMarker,
                QStringLiteral("Die Aufgabe %1 ist leer: die Lektion bekommt keinen Aufgabentext.")
                    .arg(pair.task));
        if (recorded.solutionEmpty) {
            if (call.solutionMarker < 0)
                warn("empty_solution", call.taskMarker,
                    QStringLiteral(
                        "Zu Aufgabe %1 folgt keine L\u00f6sungsmarkierung: die Lektion bekommt keine "
                        "L\u00f6sung.")
                        .arg(pair.task));
            else
                warn("empty_solution", call.solutionMarker,
                    QStringLiteral("Die L\u00f6sung zu Aufgabe %1 ist leer.").arg(pair.task));
        }
        if (call.solutionMarker >= 0) {
            const QString written = solutionNumber(document.item(call.solutionMarker).text);
            // A marker "lösung=12" taken for task 1 is reported, as the keys "12" and "1" differ;
            // "lösung=01" for task 1 is not.
            if (!written.isEmpty() && numberKey(written) != numberKey(recorded.number))
                warn("solution_number", call.solutionMarker,
                    QStringLiteral(
                        "Die L\u00f6sungsmarkierung tr\u00e4gt die Nummer %1, wird aber als L\u00f6sung "
                        "zu Aufgabe %2 genommen, weil sie \u201e%2\u201c enth\u00e4lt.")
                        .arg(written, pair.task));
        }
    }

    // Markers: how many tasks each number has, and the solution markers no pair took.
    int firstTaskMarker = -1;
    std::map<QString, int> tasksOfNumber;
    std::vector<int> solutionMarkers;
    for (int k = 0; k < itemCount; ++k) {
        const RichItem& item = document.item(k);
        if (!MarkerText::isTaskMarker(item.text)) {
            if (MarkerText::isSolutionMarker(item.text))
                solutionMarkers.push_back(k);
            continue;
        }
        if (firstTaskMarker < 0)
            firstTaskMarker = k;
        // The number the marker means: one formatted apart from "aufgabe=" counts as well, so
        // that its solution is not taken for a stray one (the stop names the marker).
        QString meant = item.text;
        // Text up to the next paragraph start is joined, so "aufgabe=" followed by a separate item
        // "3" counts as task 3.
        for (int next = k + 1; next < itemCount && !document.item(next).paragraphStart; ++next)
            meant += document.item(next).isText() ? document.item(next).text : QString();
        ++tasksOfNumber[numberKey(MarkerText::readTaskNumber(meant))];
    }
    std::map<QString, int> solutionsOfNumber;
    std::map<QString, int> takenSolutionOfNumber;
    for (const int k : solutionMarkers) {
        const QString& text = document.item(k).text;
        const QString number = numberKey(solutionNumber(text));
        // Taken markers count here too. With one "aufgabe=3" and two "lösung=3" the second has
        // seen = 2 against one task and is reported unless a pair took it; with two tasks 3 it is
        // not.
        const int seen = ++solutionsOfNumber[number];
        if (takenMarker[std::size_t(k)]) {
            // emplace keeps the first taken marker of a number, and a later stray one names its
            // paragraph.
            takenSolutionOfNumber.emplace(number, k);
            continue;
        }
        if (number.isEmpty())
            warn("solution_without_task", k,
                QStringLiteral("Die L\u00f6sungsmarkierung tr\u00e4gt keine Nummer und geh\u00f6rt zu keiner "
                               "Aufgabe."));
        else if (seen > tasksOfNumber[number]) {
            const auto taken = takenSolutionOfNumber.find(number);
            warn("solution_without_task", k,
                taken != takenSolutionOfNumber.end()
                    ? QStringLiteral(
                        "Zu dieser L\u00f6sungsmarkierung gibt es keine Aufgabe: Aufgabe %1 hat ihre "
                        "L\u00f6sung schon in Absatz %2.")
                          .arg(number)
                          .arg(paragraphs.of(taken->second))
                    : QStringLiteral("Zu dieser L\u00f6sungsmarkierung gibt es keine Aufgabe: kein "
                                     "\u201eaufgabe=%1\u201c steht im Dokument.")
                          .arg(number));
        }
    }

    // The stop, from the run's own message.
    const bool orderStop = stopMessage.startsWith(kOrderMessageStart);
    if (!stopMessage.isEmpty()) {
        CheckReport::Stop stop;
        stop.message = stopMessage;
        const CallRecord& pending = store.pendingCall();
        QSet<QString> lessons;
        // A set, because pairs with the same number make one lesson: tasks 1, 2 and 2 stored
        // before the stop give "2 Lektionen".
        for (const RecordedPair& pair : store.pairs)
            lessons.insert(QString::number(pair.taskNumber));
        const QString consequence = lessons.isEmpty()
            ? QStringLiteral("Es wird keine Exportdatei geschrieben.")
            : lessons.size() == 1
            ? QStringLiteral("Die Exportdatei enth\u00e4lt nur die eine Lektion davor.")
            : QStringLiteral("Die Exportdatei enth\u00e4lt nur die %1 Lektionen davor.").arg(lessons.size());
        int at = -1;
        // The run's message ends with the task number, so cutting off the known beginning leaves
        // it for %1, while refused names the marker to show.
        if (stopMessage.startsWith(kMissingSolutionMessage)) {
            at = pending.refused;
            stop.reason
                = QStringLiteral("Die erste L\u00f6sungsmarkierung nach Aufgabe %1 (Absatz %2) enth\u00e4lt "
                                 "die Nummer %1 nicht. %3")
                      .arg(stopMessage.mid(kMissingSolutionMessage.size()))
                      .arg(paragraphs.of(pending.taskMarker))
                      .arg(consequence);
        } else if (orderStop) {
            const RecordedPair* last = store.pairs.empty() ? nullptr : &store.pairs.back();
            // The order message covers several situations, told apart by what was recorded. A task
            // marker in the pending call means that a task was found but not accepted.
            if (pending.taskMarker >= 0) {
                at = pending.taskMarker;
                stop.reason
                    = QStringLiteral("Die Nummer %1 steht f\u00fcr \u201ekeine Aufgabe\u201c und darf nicht "
                                     "vorkommen. Es wird keine Exportdatei geschrieben.")
                          .arg(QString::fromUtf16(kNoTaskNumber));
            } else if (last && last->call.solutionEnd >= 0
                && !MarkerText::isTaskMarker(document.item(last->call.solutionEnd).text)) {
                // The marker that ended the last solution is not a task marker, so it was another
                // solution marker, and the search behind it found no task.
                at = last->call.solutionEnd;
                stop.reason
                    = QStringLiteral("Diese L\u00f6sungsmarkierung beendet die L\u00f6sung zu Aufgabe %1; "
                                     "danach folgt keine Aufgabe mehr. Es wird keine Exportdatei "
                                     "geschrieben, auch nicht mit den Aufgaben davor.")
                          .arg(last->number);
            } else if (firstTaskMarker < 0) {
                at = itemCount > 0 ? 0 : -1;
                stop.reason
                    = QStringLiteral("Das Dokument enth\u00e4lt keine Aufgabenmarkierung "
                                     "\u201eaufgabe=\u201c mit einer Nummer. Es wird keine Exportdatei "
                                     "geschrieben.");
            } else {
                // The document has task markers, but none was found from the place where the last
                // search began. Past the last item there is nothing to point at.
                at = store.nextTaskStart < itemCount ? store.nextTaskStart : -1;
                stop.reason
                    = QStringLiteral("Von hier an folgt keine Aufgabe mehr. Es wird keine Exportdatei "
                                     "geschrieben, auch nicht mit den Aufgaben davor.");
            }
        } else if (stopMessage.endsWith(QStringLiteral(" ist kein g\u00fcltiger Integerwert"))) {
            at = pending.taskMarker;
            // A number text that was read yet failed to convert is one too large; an empty text
            // means that no number was found.
            stop.reason = state.TaskNumberText.isEmpty()
                ? QStringLiteral(
                    "Die Aufgabenmarkierung enth\u00e4lt keine Nummer, die der Export lesen kann. Der "
                    "Export bricht ab; es wird keine Exportdatei geschrieben.")
                : QStringLiteral("Die Aufgabennummer ist zu gro\u00df. Der Export bricht ab; es wird keine "
                                 "Exportdatei geschrieben.");
        } else {
            stop.reason = QStringLiteral("Es wird keine Exportdatei geschrieben.");
        }
        stop.line = paragraphs.of(at);
        stop.text = paragraphs.text(stop.line);
        report.stop = stop;
    }

    // Content that belongs to no lesson: after a complete run, or after the last solution when
    // no task follows it. After any other stop the rest is not looked at: the stop says why.
    if (firstTaskMarker >= 0
        && (stopMessage.isEmpty() || (orderStop && store.pendingCall().taskMarker < 0))) {
        // The last item a pair took, or -1 if there is none. It decides below whether lost content
        // lies after the last lesson or before its end.
        int lastCovered = -1;
        for (int k = itemCount - 1; k >= 0 && lastCovered < 0; --k) {
            if (owner[std::size_t(k)] >= 0 || takenMarker[std::size_t(k)])
                lastCovered = k;
        }
        const RecordedPair* last = store.pairs.empty() ? nullptr : &store.pairs.back();
        bool inStretch = false;
        for (int k = firstTaskMarker; k < itemCount; ++k) {
            const RichItem& item = document.item(k);
            if (owner[std::size_t(k)] >= 0 || takenMarker[std::size_t(k)]) {
                inStretch = false;
                continue;
            }
            // One warning speaks for a task marker no pair took and for the content behind it:
            // inStretch silences that content until a used item or a solution marker comes.
            if (MarkerText::isTaskMarker(item.text)) {
                inStretch = true; // its content is lost with it
                // The longer reason is given if the last pair's solution ran to the document's end
                // and this marker stands before that solution's marker.
                QString why = QStringLiteral("der Export endet schon vorher");
                if (last && last->call.solutionMarker >= 0 && last->call.solutionEnd < 0
                    && k < last->call.solutionMarker)
                    why += QStringLiteral(
                        ", weil die L\u00f6sung zu Aufgabe %1 (Absatz %2) bis zum Dokumentende "
                        "reicht")
                               .arg(last->number)
                               .arg(paragraphs.of(last->call.solutionMarker));
                warn("no_lesson", k,
                    QStringLiteral("Aufgabe %1 wird nicht exportiert: %2.")
                        .arg(MarkerText::readTaskNumber(item.text), why));
                continue;
            }
            if (MarkerText::isSolutionMarker(item.text)) {
                inStretch = false; // reported with the solution markers; what follows is not
                continue;
            }
            if (inStretch || !MarkerText::isContentItem(item.styleNo, item.text))
                continue;
            // One warning for a run of lost items, placed at its first item.
            inStretch = true;
            warn("no_lesson", k,
                k > lastCovered
                    ? QStringLiteral("Inhalt nach der letzten L\u00f6sung geh\u00f6rt zu keiner Lektion.")
                    : QStringLiteral("Dieser Inhalt geh\u00f6rt zu keiner Lektion."));
        }
    }

    // Near-miss markers, and what becomes of them.
    const auto becomes = [&](int item, const QString& subject) {
        const int o = owner[std::size_t(item)];
        if (o >= 0) {
            const CheckReport::Pair& pair = report.pairs[std::size_t(o / 2)];
            return o % 2 == 0 ? QStringLiteral("%1 wird Teil der Aufgabe %2 (Absatz %3).")
                                    .arg(subject, pair.task)
                                    .arg(pair.line)
                              : QStringLiteral("%1 wird Teil der L\u00f6sung zu Aufgabe %2 (Absatz %3).")
                                    .arg(subject, pair.task)
                                    .arg(pair.solutionLine);
        }
        // Without an owner the place decides the wording: before the first task marker, or in a
        // document that has none, the message says so; elsewhere it just says that the text is not
        // taken over.
        if (firstTaskMarker < 0 || item < firstTaskMarker)
            return QStringLiteral("%1 steht vor jeder Aufgabe und wird nicht \u00fcbernommen.").arg(subject);
        return QStringLiteral("%1 wird nicht \u00fcbernommen.").arg(subject);
    };
    // "Aufgabe 3" inside task 3, or "Lösung 3" inside its solution, is a heading, not a slip.
    const auto headingOfOwner = [&](int item, const NearMissRules::Finding& finding) {
        const int o = owner[std::size_t(item)];
        // o may be -1 here. The index o / 2 is used below only once o >= 0 has held, so the order
        // of the conditions matters. "Aufgabe 03" inside task 3 passes as a heading, since both
        // sides compare as "3".
        const bool sameKind = finding.rule == QLatin1String(o % 2 == 0 ? "task_word" : "solution_word");
        return o >= 0 && sameKind && !finding.number.isEmpty()
            && numberKey(finding.number) == QString::number(store.pairs[std::size_t(o / 2)].taskNumber);
    };
    for (int line = 1; line <= paragraphs.count(); ++line) {
        const int first = paragraphs.firstItem(line);
        const int end = paragraphs.endItem(line);
        // false says that the paragraph is not in a table; the cells below pass true.
        NearMissRules::Paragraph paragraph { runsOf(document, first, end), false };
        if (const std::optional<NearMissRules::Finding> finding = NearMissRules::inspect(paragraph)) {
            // With a real marker in the paragraph the finding is shown alone, because the added
            // sentence speaks of the whole paragraph going to one place, and a marker divides it.
            bool holdsMarker = false;
            for (int k = first; k < end && !holdsMarker; ++k)
                holdsMarker = MarkerText::isTaskMarker(document.item(k).text)
                    || MarkerText::isSolutionMarker(document.item(k).text);
            int probe = first; // an item of the paragraph that went into a range, if any did
            for (int k = first; k < end; ++k) {
                if (owner[std::size_t(k)] >= 0) {
                    probe = k;
                    break;
                }
            }
            if (!headingOfOwner(probe, *finding))
                warn("near_miss", first,
                    holdsMarker
                        ? finding->message
                        : finding->message + QLatin1Char(' ') + becomes(probe, QStringLiteral("Der Absatz")));
        }
        for (int k = first; k < end; ++k) {
            const RichTable* table = document.item(k).table.get();
            if (!table)
                continue;
            // At most one warning per table: its cells share the item k and the same fate, so
            // further findings would point at the same line.
            bool reported = false;
            for (const auto& row : table->rows) {
                for (const RichTableCell& cell : row) {
                    const RichDocument& inner = *cell.document;
                    const Paragraphs cellParagraphs(inner);
                    for (int c = 1; c <= cellParagraphs.count() && !reported; ++c) {
                        const NearMissRules::Paragraph cellParagraph {
                            runsOf(inner, cellParagraphs.firstItem(c), cellParagraphs.endItem(c)), true
                        };
                        if (const auto finding = NearMissRules::inspect(cellParagraph)) {
                            warn("near_miss", k,
                                finding->message + QLatin1Char(' ')
                                    + becomes(k, QStringLiteral("Die Tabelle als Ganzes")));
                            reported = true;
                        }
                    }
                }
            }
        }
    }

    // Embedded objects that stay pictures.
    const auto objectPictures
        = [&](const RichDocument& within, int topItem, bool inTable, const auto& self) -> void {
        for (int k = 0; k < within.itemCount(); ++k) {
            const RichItem& item = within.item(k);
            const int at = inTable ? topItem : k;
            if ((item.styleNo == rvsPicture || item.styleNo == rvsHotPicture) && item.picture()) {
                const auto found = m_objects.constFind(item.picture()->data);
                // A picture that m_failed does not hold has no failed restoration on record, so
                // its reason falls back to NotPaired.
                if (isObjectPicture(item))
                    warn("object_picture", at,
                        QStringLiteral(
                            "Das eingebettete Objekt%1 bleibt ein Bild und l\u00e4sst sich in Lehrpult "
                            "nicht bearbeiten: %2.")
                            .arg(found->isEmpty() ? QString() : QStringLiteral(" (%1)").arg(*found),
                                keepReason(m_failed.value(item.picture().get(), Keep::NotPaired), inTable)));
            }
            if (item.table) {
                // self is the lambda, passed along because it cannot use its own name while it is
                // being defined. at stays the top-level item, so pictures in nested tables still
                // get a line of the document.
                for (const auto& row : item.table->rows)
                    for (const RichTableCell& cell : row)
                        self(*cell.document, at, true, self);
            }
        }
    };
    objectPictures(document, 0, false, objectPictures);

    std::stable_sort(report.warnings.begin(), report.warnings.end(),
        [](const CheckReport::Warning& a, const CheckReport::Warning& b) { return a.line < b.line; });
    return report;
}
