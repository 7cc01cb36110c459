/*
 * Checks XmlDatapacket through its public functions alone: bytes are read into a Datapacket and
 * compared by definition and value, and the round-trip tests write the result again and compare
 * the bytes. Many inputs are made from one small constant packet by replacing pieces of its text,
 * so several tests depend on its exact spelling. Broken input must end in a PlatformError with a
 * German message; one test looks only at how that message starts, another at its whole text with
 * line and column.
 */
#include "platform/dataset/xml_datapacket.h"

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/datapacket_format.h"
#include "platform/ui/platform_error.h"

#include <gtest/gtest.h>

#include <vector>

using namespace DatapacketFormat;

namespace {

// The keys stand in the order 2, 1 and the first row has no Data, so record order and a null value
// are covered too. Later tests search this text for literal pieces such as Text="b". A replacement
// that finds nothing leaves the packet as it was, so a change here must be carried into those
// search strings.
const QByteArray kSmall
    = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\">"
      "<METADATA><FIELDS>"
      "<FIELD attrname=\"Key\" fieldtype=\"i4\"><PARAM Name=\"PROVFLAGS\" Value=\"7\" Type=\"i4\" "
      "Roundtrip=\"True\"/></FIELD>"
      "<FIELD attrname=\"Text\" fieldtype=\"string.uni\" WIDTH=\"20\"/>"
      "<FIELD attrname=\"Data\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
      "</FIELDS><PARAMS DEFAULT_ORDER=\"1\"/></METADATA>"
      "<ROWDATA><ROW Key=\"2\" Text=\"b\"/><ROW Key=\"1\" Text=\"a&#092;&amp;\" Data=\"AAEC\"/></ROWDATA>"
      "</DATAPACKET>";

TEST(XmlDatapacket, ReadsWhatItWritesByteForByte)
{
    const Datapacket packet = XmlDatapacket::read(kSmall);
    // ASSERT ends the test on a wrong count, because the lines below index into the lists.
    ASSERT_EQ(packet.definition.fields.size(), 3);
    EXPECT_EQ(packet.definition.fields[0].type, kTypeInteger);
    EXPECT_EQ(packet.definition.fields[0].properties[0].type, kTypeProvFlags);
    EXPECT_EQ(packet.definition.fields[1].type, kTypeWideText);
    EXPECT_EQ(packet.definition.fields[2].properties[0],
        DataProperty::ansiText(QStringLiteral("SUBTYPE"), QStringLiteral("Binary")));
    ASSERT_EQ(packet.records.size(), 2u);
    EXPECT_EQ(packet.records[1].values[1], DataValue(QStringLiteral("a\\&")));
    // The length is given because the first byte is zero and would end a C string; AAEC decodes to
    // 00 01 02.
    EXPECT_EQ(packet.records[1].values[2], DataValue(QByteArray("\0\1\2", 3)));
    // A missing attribute reads as null, not as an empty blob.
    EXPECT_TRUE(isNull(packet.records[0].values[2]));

    // The writer takes pointers, so packet must stay alive and its record list unchanged until
    // toBytes returns.
    std::vector<const DataRecord*> records;
    for (const DataRecord& r : packet.records)
        records.push_back(&r);
    // changeLog is false because kSmall has neither RowState attributes nor a CHANGE_LOG.
    EXPECT_EQ(XmlDatapacket::toBytes(packet.definition, records, false), kSmall);
}

TEST(XmlDatapacket, OrdinaryVariantsReadTheSame)
{
    const Datapacket expected = XmlDatapacket::read(kSmall);
    QByteArray spaced = kSmall;
    spaced.replace("><", ">\r\n   <").replace("\"/>", "\" />");
    QByteArray quoted = kSmall;
    quoted.replace("Key=\"1\"", "Key='1'");
    // The fifth variant writes the backslash as hexadecimal 5C (92) and the ampersand as decimal
    // 38, so the value is still a\&. The last one has no declaration, which leaves UTF-8 as the
    // encoding.
    const QByteArray variants[] = {
        "\xEF\xBB\xBF" + kSmall,
        spaced,
        quoted,
        QByteArray(kSmall).replace("  <DATAPACKET", "\n<!-- made by hand -->\n<DATAPACKET") + "\n",
        QByteArray(kSmall).replace("a&#092;&amp;", "a&#x5C;&#38;"),
        QByteArray(kSmall).replace("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  ", ""),
    };
    for (const QByteArray& variant : variants) {
        const Datapacket packet = XmlDatapacket::read(variant);
        EXPECT_EQ(packet.definition, expected.definition) << variant.constData();
        ASSERT_EQ(packet.records.size(), 2u) << variant.constData();
        EXPECT_EQ(packet.records[1].values, expected.records[1].values) << variant.constData();
    }
}

TEST(XmlDatapacket, Utf16AndSingleByteEncodingsAreConverted)
{
    QByteArray utf16("\xFF\xFE");
    const QString text = QString::fromUtf8(QByteArray(kSmall).replace("UTF-8", "UTF-16"));
    // utf16() gives the units in the byte order of the machine, which fits the mark FF FE on a
    // little-endian one. The length is doubled because size() counts units of two bytes.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    EXPECT_EQ(XmlDatapacket::read(utf16).records.size(), 2u);

    // The lone byte C4 is an incomplete sequence in UTF-8, so the expected U+00C4 can only come
    // out if the declared encoding is honoured.
    QByteArray latin = kSmall;
    latin.replace("UTF-8", "ISO-8859-1").replace("Text=\"b\"", "Text=\"\xC4\"");
    const Datapacket packet = XmlDatapacket::read(latin);
    EXPECT_EQ(packet.records[0].values[1], DataValue(QString(QChar(0xC4))));
}

TEST(XmlDatapacket, HostileOrBrokenInputFailsWithItsPlace)
{
    // With 100000 open elements, a reader that recursed per level would risk running out of stack
    // instead of throwing.
    const QByteArray deep = QByteArray("<DATAPACKET>") + QByteArray("<METADATA>").repeated(100000);
    // The entries cover syntax, references, values and structure. Some sit just past a limit:
    // 4294967296 is 2 to the power of 32, one more than 32 bits hold, and D800 is a surrogate,
    // which XML does not allow as a character. The added FIELD gives the table a second field
    // named Key.
    const QByteArray cases[] = {
        "",
        "<?xml version=\"1.0\"?>",
        "<!DOCTYPE DATAPACKET [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><DATAPACKET/>",
        QByteArray(kSmall).replace("Text=\"b\"", "Text=\"&b;\""),
        QByteArray(kSmall).replace("Text=\"b\"", "Text=\"&#0;\""),
        QByteArray(kSmall).replace("Text=\"b\"", "Text=\"&#xD800;\""),
        QByteArray(kSmall).replace("Text=\"b\"", "Text=\"&#99999999999;\""),
        QByteArray(kSmall).replace("Text=\"b\"", "Text=\"a<b\""),
        QByteArray(kSmall).replace("Text=\"b\"", "Text=\"b\" Text=\"c\""),
        QByteArray(kSmall).replace("Text=\"b\"", "Nope=\"b\""),
        QByteArray(kSmall).replace("Key=\"2\"", "Key=\"two\""),
        QByteArray(kSmall).replace("Key=\"2\"", "Key=\"4294967296\""),
        QByteArray(kSmall).replace("Data=\"AAEC\"", "Data=\"A*EC\""),
        QByteArray(kSmall).replace("fieldtype=\"i4\"", "fieldtype=\"nested\""),
        QByteArray(kSmall).replace("<ROWDATA>", "<ROWDATA><![CDATA[x]]>"),
        QByteArray(kSmall).replace("<ROWDATA>", "<ROWDATA>text"),
        QByteArray(kSmall).replace("<ROWDATA>", "<ROWDATA><ROW><ROW/></ROW>"),
        QByteArray(kSmall).replace("</DATAPACKET>", ""),
        QByteArray(kSmall).replace("</DATAPACKET>", "</DATAPACKET><DATAPACKET/>"),
        QByteArray(kSmall).replace("<FIELDS>", "<FIELDS><FIELD attrname=\"Key\" fieldtype=\"i4\"/>"),
        QByteArray(kSmall).replace("<METADATA>", "<METADATA><UNKNOWN/>"),
        QByteArray(kSmall).replace("DEFAULT_ORDER=\"1\"", "DEFAULT_ORDER=\"x y\""),
        QByteArray(kSmall).left(kSmall.size() / 2),
        deep,
        "not xml at all",
    };
    for (const QByteArray& input : cases) {
        try {
            XmlDatapacket::read(input);
            // ADD_FAILURE does not leave the test, so the remaining inputs still run; the cut at
            // 200 bytes keeps the deeply nested input from flooding the log.
            ADD_FAILURE() << "accepted: " << input.left(200).constData();
        } catch (const PlatformError& error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("XML-Datenpaket fehlerhaft (Zeile ")))
                << error.what();
        }
    }
}

TEST(XmlDatapacket, ErrorsSayWhatAndWhereInGerman)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATAPACKET Version=\"2.0\">\n"
                            "<METADATA><FIELDS><FIELD attrname=\"Key\" fieldtype=\"i4\"/></FIELDS></METADATA>\n"
                            "<ROWDATA>";
    const QByteArray tail = "</ROWDATA></DATAPACKET>";
    struct Case {
        QByteArray input;
        const char* message;
    } cases[] = {
        {"<!DOCTYPE DATAPACKET [<!ENTITY a \"x\">]><DATAPACKET/>",
            "(Zeile 1, Spalte 1): Dokumenttyp-Deklarationen sind nicht erlaubt"},
        {head + "<ROW Key=\"&a;\"/>" + tail, "(Zeile 4, Spalte 20): Entität &a; ist nicht erlaubt"},
        {head + "<ROW Key=\"&#0;\"/>" + tail, "(Zeile 4, Spalte 20): ungültiger Zeichenverweis"},
        {head + "<ROW Key=\"1\"/><![CDATA[x]]>" + tail, "(Zeile 4, Spalte 24): CDATA und Deklarationen sind nicht erlaubt"},
        {head + "\n  text" + tail, "(Zeile 5, Spalte 3): Text zwischen den Elementen"},
        {head + "<ROW Key=\"1\" Key=\"2\"/>" + tail, "(Zeile 4, Spalte 23): Feld Key doppelt"},
        {head + "<ROW Nope=\"1\"/>" + tail, "(Zeile 4, Spalte 15): unbekanntes Feld Nope"},
        {head + "<ROW Key=\"x\"/>" + tail, "(Zeile 4, Spalte 15): Wert des Feldes Key ungültig"},
        {head + "<ROW Key=\"1\">" + tail, "(Zeile 4, Spalte 23): </ROW> erwartet"},
        {head + "<!-- open", "(Zeile 4, Spalte 10): Kommentar ohne Ende"},
        {head + "<ROW Key=\"1\"/>", "(Zeile 4, Spalte 24): Ende von ROWDATA fehlt"},
        {"<DATAPACKET>" + QByteArray("<A>").repeated(20), "(Zeile 1, Spalte 13): unerwartetes Element <A>"},
        {"<?xml version=\"1.0\" encoding=\"EBCDIC\"?><DATAPACKET/>",
            "(Zeile 1, Spalte 1): Zeichensatz ebcdic wird nicht unterstützt"},
        {"<DATAPACKET/>", "(Zeile 1, Spalte 1): METADATA fehlt"},
    };
    for (const Case& c : cases) {
        try {
            XmlDatapacket::read(c.input);
            ADD_FAILURE() << "accepted: " << c.input.constData();
        } catch (const PlatformError& error) {
            // The whole message is compared. The expected part goes through fromUtf8 because it
            // holds umlauts, so the literals must be compiled as UTF-8.
            EXPECT_EQ(error.message(), QStringLiteral("XML-Datenpaket fehlerhaft ") + QString::fromUtf8(c.message))
                << c.input.constData();
        }
    }
}

TEST(XmlDatapacket, BlobsOfEveryLengthRoundTripAndBrokenBase64IsReadToo)
{
    // Only the definition is used here: its fields Key, Text and Data fix the order of the three
    // values in each record.
    const Datapacket packet = XmlDatapacket::read(kSmall);
    // Short lengths, and the lengths around the steps of twelve bytes with every byte value.
    std::vector<int> lengths {0, 1, 2, 3, 4, 5, 6, 7};
    for (int length = 12; length < 70; ++length)
        lengths.push_back(length);
    // 769 is three times 256 plus one, and 769 modulo 3 is 1, so this long blob also ends in
    // base64 padding.
    lengths.push_back(769);
    for (int length : lengths) {
        DataRecord r;
        QByteArray bytes;
        // 167 is odd, so i * 167 modulo 256 takes each byte value once in 256 steps; the length is
        // added so that blobs of different length also differ in content.
        for (int i = 0; i < length; ++i)
            bytes.append(length < 8 ? char(0xF0 + i) : char((i * 167 + length) & 0xFF));
        r.values = { qint64(length), QString(), bytes };
        const QByteArray xml = XmlDatapacket::toBytes(packet.definition, { &r }, false);
        // For length 0 this demands Data="", so an empty blob is still written as an attribute.
        EXPECT_NE(xml.indexOf("Data=\"" + bytes.toBase64() + "\""), -1) << length;
        EXPECT_EQ(XmlDatapacket::read(xml).records[0].values[2], DataValue(bytes)) << length;
    }
    // The line break is a character reference because XML turns a literal one in an attribute into
    // a space. The decoder has to skip it, while the asterisk in A*EC above is refused.
    const Datapacket wrapped
        = XmlDatapacket::read(QByteArray(kSmall).replace("Data=\"AAEC\"", "Data=\"AA&#010;EC\""));
    EXPECT_EQ(wrapped.records[1].values[2], DataValue(QByteArray("\0\1\2", 3)));
}

TEST(XmlDatapacket, EmptyRowsCannotExhaustMemory)
{
    // What a row costs in memory follows from the number of fields, not from its text: a million
    // rows of a thousand fields are a billion values, though each row is just <ROW/>.
    QByteArray fields;
    for (int i = 0; i < 1000; ++i)
        fields += "<FIELD attrname=\"F" + QByteArray::number(i) + "\" fieldtype=\"i4\"/>";
    // 4 MB of empty rows would hold 32 GB of values.
    const QByteArray input = "<DATAPACKET><METADATA><FIELDS>" + fields + "</FIELDS></METADATA><ROWDATA>"
        + QByteArray("<ROW/>").repeated(1000000) + "</ROWDATA></DATAPACKET>";
    try {
        XmlDatapacket::read(input);
        ADD_FAILURE();
    } catch (const PlatformError& error) {
        // Only the reason is checked, so the limit can move without breaking this test.
        EXPECT_TRUE(error.message().contains(QStringLiteral("zu viele Datensätze"))) << error.what();
    }
}

TEST(XmlDatapacket, UnknownPropertiesAndFieldTypesAreCarried)
{
    TableDefinition d;
    // Type 12 with size 3 has no name and appears as x.000C0003, the two numbers in hexadecimal.
    // MYPROP holds a two-byte length of 4, counted in bytes, then two UTF-16 units. The lower-case
    // decimals still counts as a known property and keeps its spelling.
    d.fields = {
        { QStringLiteral("Odd"), makeType(12, 3), kAttrUnNamed | kAttrRequired | kAttrReadOnly,
            { DataProperty::unsigned16(QStringLiteral("decimals"), 3),
                { QStringLiteral("MYPROP"), makeType(kKindWideText, 2, kVarying),
                    QByteArray("\x04\0\xE4\0x\0", 6) } } },
        { QStringLiteral("Flag"), makeType(kKindBoolean, 2), kAttrUnNamed | kAttrHidden, {} },
        { QStringLiteral("Ansi"), makeType(kKindAnsiText, 1, kVarying), kAttrUnNamed,
            { DataProperty::unsigned16(QStringLiteral("WIDTH"), 8) } },
    };
    // LIST holds a four-byte count of 2 followed by 5 and 6, all little-endian; only the elements
    // appear in the XML, as "5 6".
    d.properties = { DataProperty::fieldList(QStringLiteral("PRIMARY_KEY"), { 2 }),
        { QStringLiteral("LIST"), makeType(kKindUnsigned, 4, kArray),
            QByteArray("\x02\0\0\0\x05\0\0\0\x06\0\0\0", 12) },
        DataProperty::ansiText(QStringLiteral("NOTE"), QStringLiteral("a \"b\"")) };
    DataRecord r;
    r.values = { QByteArray("xyz"), qint64(1), QStringLiteral("t\u00E9xt") };
    const QByteArray xml = XmlDatapacket::toBytes(d, { &r }, false);
    // U+00E4 is C3 A4 in UTF-8, and string.uni encodes these two bytes once more as characters,
    // which gives C3 83 C2 A4.
    EXPECT_NE(xml.indexOf("<FIELD attrname=\"Odd\" fieldtype=\"x.000C0003\" readonly=\"true\" "
                          "required=\"true\" decimals=\"3\">"
                          "<PARAM Name=\"MYPROP\" Value=\"\xC3\x83\xC2\xA4x\" Type=\"string.uni\"/></FIELD>"),
        -1)
        << xml.constData();
    EXPECT_NE(xml.indexOf("<FIELD attrname=\"Flag\" fieldtype=\"boolean\" hidden=\"true\"/>"), -1);
    // NOTE carries no Type, and the comparison of properties below requires a PARAM without one to
    // come back as ANSI text.
    EXPECT_NE(xml.indexOf("<PARAMS PRIMARY_KEY=\"2\"><PARAM Name=\"LIST\" Value=\"5 6\" Type=\"ui4\"/>"
                          "<PARAM Name=\"NOTE\" Value=\"a &quot;b&quot;\"/></PARAMS>"),
        -1)
        << xml.constData();
    // The value of the unnamed type is written as base64. The ANSI field is encoded in UTF-8 once,
    // unlike string.uni.
    EXPECT_NE(xml.indexOf("<ROW Odd=\"eHl6\" Flag=\"TRUE\" Ansi=\"t\xC3\xA9xt\"/>"), -1) << xml.constData();

    const Datapacket back = XmlDatapacket::read(xml);
    EXPECT_EQ(back.definition.fields[0].type, d.fields[0].type);
    // kAttrUnNamed has no attribute in the XML, so the reader has to set it itself for this to
    // hold.
    EXPECT_EQ(back.definition.fields[0].attributes, d.fields[0].attributes);
    EXPECT_EQ(back.definition.fields[0].properties, d.fields[0].properties);
    EXPECT_EQ(back.definition.fields[1], d.fields[1]);
    EXPECT_EQ(back.definition.fields[2], d.fields[2]);
    EXPECT_EQ(back.definition.properties, d.properties);
    EXPECT_EQ(back.records[0].values, r.values);
    // Writing the result again shows that nothing the writer depends on was lost in reading.
    EXPECT_EQ(XmlDatapacket::toBytes(back.definition, { &back.records[0] }, false), xml);
}

} // namespace
