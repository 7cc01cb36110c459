/*
 * Builds the RTF text by appending to one byte array. generate() first prepares eight pictures and
 * eight formula objects, then writes for each task its marker, text, at most one extra chosen by
 * the task number modulo 3, and the solution. The helpers above it nest: a PNG becomes hex inside
 * a picture group, and a compound file becomes an OLE1 stream that is written as hex inside an
 * object group.
 */
#include "tools/task_document_generator.h"

#include "platform/ole/compound_file.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

// 128 hex digits are 64 bytes. 200 bytes give 400 digits: three full lines and one of 16, each
// ended by a newline.
QByteArray hexLines(const QByteArray& bytes)
{
    const QByteArray hex = bytes.toHex();
    QByteArray out;
    out.reserve(hex.size() + hex.size() / 128 + 2);
    for (qsizetype i = 0; i < hex.size(); i += 128) {
        out += hex.mid(i, 128);
        out += '\n';
    }
    return out;
}

// The seed sets the hue and the slant of the lines, so the eight pictures differ. The end points
// stay inside the 64 x 48 image: x reaches at most 59 and y at most 46.
QByteArray png(int seed)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor::fromHsv((seed * 37) % 360, 200, 160));
    for (int i = 0; i < 6; ++i)
        painter.drawLine(2 + i * 10, 46, 10 + ((seed + i * 7) % 50), 2 + (i * 5) % 40);
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Writes the lowest byte first, whatever the machine's own order: 0x501 becomes 01 05 00 00.
void appendDword(QByteArray& out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// The length counts the closing zero byte: "Equation.3" is written as 11, ten characters and the
// zero. An empty text is the length 0 alone, without a zero byte.
void appendLengthPrefixed(QByteArray& out, const QByteArray& text)
{
    if (text.isEmpty()) {
        appendDword(out, 0);
        return;
    }
    appendDword(out, quint32(text.size() + 1));
    out += text;
    out += '\0';
}

// The OLE1 stream of an embedded formula object, as \objdata carries it.
QByteArray formulaObjData(int seed, int bytes)
{
    // The seed is part of the text, so different seeds give different bytes even when both are
    // padded to the same size.
    QByteArray native = "Equation Native " + QByteArray::number(seed) + " x^2 + " + QByteArray::number(seed % 97);
    if (native.size() < bytes)
        native += QByteArray(bytes - native.size(), ' ');
    // The octal escape \001 ends after three digits; written as \x01 it would swallow the "C" of
    // "CompObj" as another hex digit.
    const QByteArray storage = CompoundFile::build(
        {{QStringLiteral("\001CompObj"),
          CompoundFile::compObjStream(QStringLiteral("Microsoft Formel-Editor 3.0"), QStringLiteral("DS Equation"),
                                      QStringLiteral("Equation.3"))},
         {QStringLiteral("Equation Native"), native}},
        QByteArray::fromHex("02CE020000000000C000000000000046"));
    QByteArray out;
    // The order is fixed by the OLE1 format: version, kind, class name, topic and item (both empty
    // here), then the size of the native data and the data itself.
    appendDword(out, 0x00000501);
    appendDword(out, 2); // embedded
    appendLengthPrefixed(out, "Equation.3");
    appendLengthPrefixed(out, {});
    appendLengthPrefixed(out, {});
    appendDword(out, quint32(storage.size()));
    out += storage;
    appendDword(out, 0x00000501);
    appendDword(out, 0); // no presentation
    return out;
}

// The goal size is in twips, 15 for each pixel: 64 gives 960 and 48 gives 720. The newline after
// it ends the control word; without it the first hex digits could be read as part of the number.
QByteArray pict(const QByteArray& pngBytes)
{
    return "{\\pict\\pngblip\\picw64\\pich48\\picwgoal960\\pichgoal720\n" + hexLines(pngBytes) + "}";
}

// Ready-made RTF with umlauts as code page 1252 escapes. Each sentence closes its own formatting
// and ends with a space, so they can follow one another in any order. generate() picks them with
// "% 6", which must match the number of entries.
const char* const kSentences[] = {
    "Lies den Text sorgf\\'e4ltig und beantworte die Fragen in ganzen S\\'e4tzen. ",
    "Begr\\'fcnde jeden Rechenschritt und gib die Einheit im Ergebnis an. ",
    "Zeichne eine Skizze, bevor du mit der Rechnung beginnst. ",
    "\\b Hinweis:\\b0  Die Aufgabe l\\'e4sst sich auch mit dem Dreisatz l\\'f6sen. ",
    "Ein Zug f\\'e4hrt mit {\\i konstanter} Geschwindigkeit von M\\'fcnchen nach Hamburg. ",
    "Vergleiche die Ergebnisse und beschreibe, was dir auff\\'e4llt. ",
};

} // namespace

namespace TaskDocumentGenerator {

QByteArray generate(const Options& options)
{
    // The pictures and objects repeat in a few variants: real documents reuse them too, and
    // the generator stays fast.
    QList<QByteArray> pictures;
    QList<QByteArray> objects;
    for (int i = 0; i < 8; ++i) {
        pictures.append(pict(png(i)));
        // Variant 0 uses the seeds 0 to 7, variant 1 uses 8 to 15, so two variants share no
        // object.
        objects.append(formulaObjData(i + 8 * options.variant, options.objectBytes));
    }
    QByteArray rtf;
    rtf.reserve(qsizetype(options.tasks) * 8400 + 1024);
    rtf += "{\\rtf1\\ansi\\ansicpg1252\\deff0\n"
           "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}}\n"
           "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue160;\\red160\\green0\\blue0;}\n"
           "\\pard\\plain\\f0\\fs20\\b Aufgabensammlung\\b0\\par\n";
    for (int task = 1; task <= options.tasks; ++task) {
        const QByteArray number = QByteArray::number(task);
        rtf += "\\pard\\plain\\f0\\fs20 aufgabe=" + number + "\\par\n";
        for (int paragraph = 0; paragraph < 6; ++paragraph) {
            for (int s = 0; s < 9; ++s)
                rtf += kSentences[(task + paragraph + s) % 6];
            rtf += "Teil " + QByteArray::number(paragraph + 1) + " von Aufgabe " + number + ".\\par\n";
        }
        if (options.pictures && task % 3 == 0)
            rtf += pictures[task % pictures.size()] + "\\par\n";
        // Tasks 1, 4, 7 get a table, 2, 5, 8 an object and 3, 6, 9 a picture. Each row needs as
        // many \cell as it has \cellx.
        if (options.tables && task % 3 == 1) {
            for (int row = 0; row < 3; ++row) {
                rtf += "\\trowd\\trgaph70\\cellx1500\\cellx3000\\cellx4500\n\\pard\\intbl ";
                for (int cell = 0; cell < 3; ++cell)
                    rtf += "Wert " + QByteArray::number(row * 3 + cell + task) + "\\cell ";
                rtf += "\\row\n";
            }
            // \pard ends the table paragraph setting, so the text that follows stands outside the
            // table.
            rtf += "\\pard\\plain\\f0\\fs20 ";
        }
        if (options.objects && task % 3 == 2) {
            rtf += "Berechne den Term {\\object\\objemb{\\*\\objclass Equation.3}\\objw960\\objh400{\\*\\objdata\n"
                + hexLines(objects[task % objects.size()]) + "}{\\result " + pictures[(task + 3) % pictures.size()]
                + "}} und vereinfache ihn.\\par\n";
        }
        rtf += "L\\'f6sung=" + number + "\\par\n";
        for (int paragraph = 0; paragraph < 3; ++paragraph) {
            for (int s = 0; s < 8; ++s)
                rtf += kSentences[(task * 3 + paragraph + s) % 6];
            // The colour table begins with an empty entry 0, so \cf2 is the blue one.
            rtf += "\\cf2 Ergebnis " + number + "." + QByteArray::number(paragraph) + "\\cf0\\par\n";
        }
    }
    rtf += "}\n";
    return rtf;
}

} // namespace TaskDocumentGenerator
