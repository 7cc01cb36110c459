// Speed and memory of the lesson table: writing the XML datapacket of 5,000 lessons with 20 KB
// of bodies each beside a plain Base64 encoding of the same bytes, and inserting and locating
// 5,000 records in key order.
#include "platform/dataset/xml_datapacket.h"
#include "store/lesson_table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

// Used by the key-order rounds and by the filled table alike, so both work on the same set of
// lesson times.
constexpr int kLessons = 5000;
// Keep this a multiple of 4, because randomBytes fills whole 32-bit words: 10,240 bytes are 2,560
// words with no tail.
constexpr qsizetype kBodyBytes = 10 * 1024; // Body1 and Body2: 20 KB per lesson

// On Linux ru_maxrss is in kB, hence the division by 1024. It is a high-water mark that does not
// fall when memory is freed, so only differences between calls made in order mean anything.
double peakMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Times are in days, so one task step is 1/10000 day, or 8.64 s, and 5,000 tasks span half a day.
// Keys are distinct and ascending, and the same task gives the identical double again, which lets
// locate find by value what was inserted.
double lessonTime(double start, int task)
{
    return start + task / 10000.0;
}

// The buffer starts uninitialized and fillRange counts in quint32, not bytes. A size that is not a
// multiple of 4 would leave its last one to three bytes unset.
QByteArray randomBytes(QRandomGenerator& random, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// One lesson as the record writer makes it, found by its key first.
void storeLesson(LessonTable& t, double lesson, const QByteArray& body1, const QByteArray& body2)
{
    // Both callers fill a fresh table with distinct keys, so this search misses and the insert
    // branch runs; its cost is still part of the measured time.
    if (t.QDX.locate(QStringLiteral("Clausur; Lesson; Indent"), { 0.0, lesson, QStringLiteral("L") }))
        t.QDX.edit();
    else
        t.QDX.insert();
    t.QDXClausur.setAsDateTime(0);
    t.QDXLesson.setAsDateTime(lesson);
    t.QDXIndent.setAsString(QStringLiteral("L"));
    t.QDXPosition.setAsInteger(0);
    t.QDXAutornew.setAsString(QStringLiteral("Lehrerin Müller"));
    t.QDXAutorupd.setAsString(QStringLiteral("Lehrerin Müller"));
    t.QDXDatetimenew.setAsDateTime(lesson);
    t.QDXDatetimeupd.setAsDateTime(lesson);
    for (DataField* f : { &t.QDXDatefirstused, &t.QDXDatelastused, &t.QDXClausurfirst, &t.QDXClausurlast })
        f->setAsDateTime(0);
    t.QDXSubject.setAsString(QString());
    t.QDXDesc1.setAsString(QStringLiteral("Übung"));
    t.QDXDesc2.setAsString(QString());
    t.QDXDesc3.setAsString(QString());
    for (DataField* f : { &t.QDXInt1, &t.QDXInt2, &t.QDXInt3, &t.QDXInt4, &t.QDXInt5 })
        f->setAsInteger(0);
    // A null body leaves the field unset, which is how the timing without bodies is done. An empty
    // but non-null array would still be stored.
    if (!body1.isNull())
        t.QDXBody1.setAsBytes(body1);
    if (!body2.isNull())
        t.QDXBody2.setAsBytes(body2);
    t.QDX.post();
}

// The same bytes in plain Base64 to a file, through QSaveFile (whose commit syncs the file to
// disk, as the table's own save does) or a plain QFile.
void base64ToFile(LessonTable& t, const QString& path, bool saveFile)
{
    // Both objects are built on the same path, but only the one chosen below is opened.
    QSaveFile safe(path);
    QFile plain(path);
    QFileDevice& file = saveFile ? static_cast<QFileDevice&>(safe) : static_cast<QFileDevice&>(plain);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    QByteArray buffer;
    // The walk moves the table's own cursor and leaves it at the end.
    for (t.QDX.first(); !t.QDX.eof(); t.QDX.next()) {
        buffer.append(t.QDXBody1.asBytes().toBase64());
        buffer.append(t.QDXBody2.asBytes().toBase64());
        // Each 10,240-byte body becomes 13,656 characters, so a record adds 27,312 and the buffer
        // passes 1 MiB by less than that before it is written out.
        if (buffer.size() >= (1 << 20)) {
            file.write(buffer);
            buffer.clear();
        }
    }
    file.write(buffer);
    // QSaveFile writes to a temporary file and puts it in place only on commit; without this call
    // the output would be discarded.
    if (saveFile)
        safe.commit();
}

// The same with a table-driven encoder of the kind the XML writer uses, so the comparison does
// not rest on Qt's encoder being slower.
void appendBase64(QByteArray& out, const QByteArray& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const qsizetype start = out.size();
    // Rounds up to whole groups of three: 10,240 bytes give 3,414 groups and 13,656 characters.
    // The resize must come before data() is taken, since it may move the buffer.
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* to = out.data() + start;
    const auto* from = reinterpret_cast<const quint8*>(bytes.constData());
    qsizetype i = 0;
    for (; i + 3 <= bytes.size(); i += 3, to += 4) {
        // Three bytes make 24 bits, read as four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22,
        // 5, 46 and so "TWFu". The top index needs no mask because nothing lies above bit 23.
        const quint32 triple = (quint32(from[i]) << 16) | (quint32(from[i + 1]) << 8) | from[i + 2];
        to[0] = kAlphabet[triple >> 18];
        to[1] = kAlphabet[(triple >> 12) & 0x3F];
        to[2] = kAlphabet[(triple >> 6) & 0x3F];
        to[3] = kAlphabet[triple & 0x3F];
    }
    // One or two bytes may remain, and missing ones count as zero bits: "Ma" becomes "TWE=" and
    // "M" becomes "TQ==". A 10,240-byte body leaves one byte after 3,413 full groups.
    if (i < bytes.size()) {
        const bool two = bytes.size() - i == 2;
        const quint32 triple = (quint32(from[i]) << 16) | (two ? quint32(from[i + 1]) << 8 : 0);
        to[0] = kAlphabet[triple >> 18];
        to[1] = kAlphabet[(triple >> 12) & 0x3F];
        to[2] = two ? kAlphabet[(triple >> 6) & 0x3F] : '=';
        to[3] = '=';
    }
}

void fastBase64ToPlainFile(LessonTable& t, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    QByteArray buffer;
    // The extra 64 KiB holds the record that crosses the 1 MiB mark, so the buffer does not have
    // to grow during the walk.
    buffer.reserve((1 << 20) + 65536);
    for (t.QDX.first(); !t.QDX.eof(); t.QDX.next()) {
        appendBase64(buffer, t.QDXBody1.asBytes());
        appendBase64(buffer, t.QDXBody2.asBytes());
        if (buffer.size() >= (1 << 20)) {
            file.write(buffer);
            // Unlike clear(), resize(0) keeps the allocation, so the reserve above serves the
            // whole file.
            buffer.resize(0);
        }
    }
    file.write(buffer);
}

// Calls the datapacket writer directly on a QFile, to time the XML encoding without the sync of
// saveToFile.
void xmlToPlainFile(LessonTable& t, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    XmlDatapacket::write(file, t.QDX.definition(), t.QDX.recordsForSaving(), t.QDX.logChanges());
}

} // namespace

// Runs the key-order timings first, then the fill and the file writing, and last the read-back.
// Missed goals are only printed; the exit code stays 0.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Whole days plus the time 10:15:30 as a fraction of a day, 36,930 / 86,400.
    const double start = 46009 + (10 * 3600 + 15 * 60 + 30) / 86400.0;

    // Inserting and locating in key order, without bodies: the engine alone (key fields and
    // post), then lessons as the record writer stores them (locate, then 23 fields and post).
    // Best of five: the figures are small and the machine is shared.
    double insertMs = 1e9, locateMs = 1e9, storeMs = 1e9;
    int found = 0;
    for (int round = 0; round < 5; ++round) {
        LessonTable t;
        t.QDX.setLogChanges(false);
        QElapsedTimer timer;
        timer.start();
        for (int task = 0; task < kLessons; ++task) {
            t.QDX.insert();
            t.QDXClausur.setAsDateTime(0);
            t.QDXLesson.setAsDateTime(lessonTime(start, task));
            t.QDXIndent.setAsString(QStringLiteral("L"));
            t.QDX.post();
        }
        insertMs = std::min(insertMs, double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        // Reset each round, so the printed count is that of the last round and should equal
        // kLessons.
        found = 0;
        for (int task = 0; task < kLessons; ++task)
            found += t.QDX.locate(QStringLiteral("Clausur;Lesson;Indent"),
                { 0.0, lessonTime(start, task), QStringLiteral("L") });
        locateMs = std::min(locateMs, double(timer.nsecsElapsed()) / 1e6);

        // A second, empty table, because in the first one every key already exists and storeLesson
        // would edit instead of insert.
        LessonTable lessons;
        lessons.QDX.setLogChanges(false);
        timer.restart();
        for (int task = 0; task < kLessons; ++task)
            storeLesson(lessons, lessonTime(start, task), QByteArray(), QByteArray());
        storeMs = std::min(storeMs, double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("insert 5,000 records (key fields + post):                 %7.2f ms\n", insertMs);
    std::printf(
        "locate 5,000 records by key:                              %7.2f ms (found %d)\n", locateMs, found);
    // The two minimums are added even if they come from different rounds.
    std::printf("  goal: inserting and locating 5,000 records under 20 ms: %.2f ms, %s\n",
        insertMs + locateMs, insertMs + locateMs < 20 ? "met" : "MISSED");
    std::printf("store 5,000 lessons as the record writer does (locate, insert, 23 fields, post): %.2f ms\n",
        storeMs);

    // Already includes the high-water mark of the small tables above.
    const double baseline = peakMb();
    LessonTable t;
    t.QDX.setLogChanges(false);
    // The fixed seed makes the bodies' random sequence repeat from run to run.
    QRandomGenerator random(42);
    qint64 blobBytes = 0;
    for (int task = 0; task < kLessons; ++task) {
        storeLesson(
            t, lessonTime(start, task), randomBytes(random, kBodyBytes), randomBytes(random, kBodyBytes));
        blobBytes += 2 * kBodyBytes;
    }
    const double filled = peakMb();

    const QString xmlPath = dir.filePath(QStringLiteral("export.xml"));
    const QString base64Path = dir.filePath(QStringLiteral("plain.b64"));
    double bestSaved64 = 1e9, bestSavedXml = 1e9, bestPlain64 = 1e9, bestPlainXml = 1e9, bestFast64 = 1e9;
    // The five variants take turns within each round, so a slow spell of the machine does not fall
    // on one of them alone; each keeps its own best. Both paths are overwritten every time, so the
    // XML left at the end comes from xmlToPlainFile and the Base64 from the table encoder.
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        base64ToFile(t, base64Path, true);
        bestSaved64 = std::min(bestSaved64, double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        t.QDX.saveToFile(xmlPath, ClientDataSet::Format::Xml);
        bestSavedXml = std::min(bestSavedXml, double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        base64ToFile(t, base64Path, false);
        bestPlain64 = std::min(bestPlain64, double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        xmlToPlainFile(t, xmlPath);
        bestPlainXml = std::min(bestPlainXml, double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        fastBase64ToPlainFile(t, base64Path);
        bestFast64 = std::min(bestFast64, double(timer.nsecsElapsed()) / 1e6);
    }
    // Taken before the read-back, whose second table would raise the peak.
    const double peak = peakMb();
    const double blobMb = double(blobBytes) / (1024.0 * 1024.0);
    std::printf("blob bytes: %.1f MB in %d lessons; XML file %.1f MB, Base64 file %.1f MB\n", blobMb,
        kLessons, double(QFileInfo(xmlPath).size()) / 1048576.0,
        double(QFileInfo(base64Path).size()) / 1048576.0);
    std::printf("through QSaveFile (commit syncs to disk), best of 3:\n");
    std::printf("  saveToFile XML:      %8.1f ms\n", bestSavedXml);
    std::printf("  plain Base64:        %8.1f ms\n", bestSaved64);
    std::printf("  goal: XML within 1.5 x Base64: ratio %.2f, %s\n", bestSavedXml / bestSaved64,
        bestSavedXml <= 1.5 * bestSaved64 ? "met" : "MISSED");
    std::printf("into a plain QFile (no sync), best of 3:\n");
    std::printf("  XML writer:          %8.1f ms\n", bestPlainXml);
    std::printf("  plain Base64:        %8.1f ms\n", bestPlain64);
    std::printf("  goal: XML within 1.5 x Base64: ratio %.2f, %s\n", bestPlainXml / bestPlain64,
        bestPlainXml <= 1.5 * bestPlain64 ? "met" : "MISSED");
    std::printf("  plain Base64, table encoder: %8.1f ms; XML ratio to it %.2f, %s\n", bestFast64,
        bestPlainXml / bestFast64, bestPlainXml <= 1.5 * bestFast64 ? "met" : "MISSED");
    std::printf(
        "peak memory: %.1f MB (%.1f MB before the table, %.1f MB with it filled); writing added %.1f MB\n",
        peak, baseline, filled, peak - filled);
    // The blobs are 102,400,000 bytes, about 97.7 MB, so the limit is about 195.3 MB. It covers
    // the filled table as well as the writing, since the baseline was taken before the table
    // existed.
    std::printf("  goal: peak under twice the blob bytes (%.1f MB): %s\n", 2 * blobMb,
        peak - baseline < 2 * blobMb ? "met" : "MISSED");

    // Reading the export file back, for the record.
    QElapsedTimer timer;
    // Started before the table is constructed, so its set-up counts towards the reading time.
    timer.start();
    LessonTable back;
    back.QDX.loadFromFile(xmlPath);
    std::printf("read the XML back:     %8.1f ms, %d lessons\n", double(timer.nsecsElapsed()) / 1e6,
        back.QDX.recordCount());
    return 0;
}
