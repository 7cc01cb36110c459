/*
 * Checks the lesson table's saved forms against expected data written out independently: one XML
 * text and one byte sequence. Some tests save an empty table through QDX and compare the result as
 * a whole, also after loading the XML back. Others fill one record through the field components,
 * or alter the expected XML to see which definitions loading accepts. The change log is switched
 * off wherever the plain XML form is expected.
 */
#include "store/lesson_table.h"

#include "platform/dataset/binary_datapacket.h"
#include "platform/testsupport/test_paths.h"
#include "platform/ui/platform_error.h"

#include <gtest/gtest.h>

namespace {

// The empty lesson table in the XML form, written out field by field.
const QByteArray kEmptyTableXml
    = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  "
      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"Clausur\" fieldtype=\"dateTime\"><PARAM Name=\"PROVFLAGS\" Value=\"7\" Type=\"i4\" "
      "Roundtrip=\"True\"/></FIELD>"
      "<FIELD attrname=\"Lesson\" fieldtype=\"dateTime\"><PARAM Name=\"PROVFLAGS\" Value=\"7\" Type=\"i4\" "
      "Roundtrip=\"True\"/></FIELD>"
      "<FIELD attrname=\"Indent\" fieldtype=\"string.uni\" WIDTH=\"2\"><PARAM Name=\"PROVFLAGS\" Value=\"7\" "
      "Type=\"i4\" Roundtrip=\"True\"/></FIELD>"
      "<FIELD attrname=\"Position\" fieldtype=\"i4\"/>"
      "<FIELD attrname=\"Autornew\" fieldtype=\"string.uni\" WIDTH=\"50\"/>"
      "<FIELD attrname=\"Autorupd\" fieldtype=\"string.uni\" WIDTH=\"50\"/>"
      "<FIELD attrname=\"Datetimenew\" fieldtype=\"dateTime\"/>"
      "<FIELD attrname=\"Datetimeupd\" fieldtype=\"dateTime\"/>"
      "<FIELD attrname=\"Datefirstused\" fieldtype=\"dateTime\"/>"
      "<FIELD attrname=\"Datelastused\" fieldtype=\"dateTime\"/>"
      "<FIELD attrname=\"Clausurfirst\" fieldtype=\"dateTime\"/>"
      "<FIELD attrname=\"Clausurlast\" fieldtype=\"dateTime\"/>"
      "<FIELD attrname=\"Subject\" fieldtype=\"string.uni\" WIDTH=\"100\"/>"
      "<FIELD attrname=\"Desc1\" fieldtype=\"string.uni\" WIDTH=\"60\"/>"
      "<FIELD attrname=\"Desc2\" fieldtype=\"string.uni\" WIDTH=\"60\"/>"
      "<FIELD attrname=\"Desc3\" fieldtype=\"string.uni\" WIDTH=\"60\"/>"
      "<FIELD attrname=\"Desc4\" fieldtype=\"string.uni\" WIDTH=\"60\"/>"
      "<FIELD attrname=\"Desc5\" fieldtype=\"string.uni\" WIDTH=\"60\"/>"
      "<FIELD attrname=\"Int1\" fieldtype=\"i4\"/>"
      "<FIELD attrname=\"Int2\" fieldtype=\"i4\"/>"
      "<FIELD attrname=\"Int3\" fieldtype=\"i4\"/>"
      "<FIELD attrname=\"Int4\" fieldtype=\"i4\"/>"
      "<FIELD attrname=\"Int5\" fieldtype=\"i4\"/>"
      "<FIELD attrname=\"Body1\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
      "<FIELD attrname=\"Body2\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
      "</FIELDS><PARAMS DEFAULT_ORDER=\"1 2 3\" PRIMARY_KEY=\"1 2 3\" UNIQUE_KEY=\"1 3 4 2\"/></METADATA>"
      "<ROWDATA></ROWDATA></DATAPACKET>";

// Header and definition of the binary form, put together byte by byte.
class Bytes {
public:
    Bytes& u8(quint8 v)
    {
        m_bytes.append(char(v));
        return *this;
    }
    // Low byte first: 731 is 0x02DB and goes out as DB 02.
    Bytes& u16(quint16 v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(quint32 v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // One length byte, then the text with no terminator: WIDTH takes 05 and five letters. A name
    // must therefore stay below 256 bytes.
    Bytes& name(const char* text)
    {
        u8(quint8(qstrlen(text)));
        m_bytes.append(text);
        return *this;
    }
    // Writes only the fixed part of a field, 9 bytes plus the name. The caller must append exactly
    // as many properties as it announces here, since nothing counts them.
    Bytes& field(const char* fieldName, quint32 type, quint16 properties)
    {
        return name(fieldName).u32(type).u16(0x0010).u16(properties);
    }
    Bytes& provFlags() { return name("PROVFLAGS").u32(0x80010004).u32(7); }
    Bytes& width(quint16 v) { return name("WIDTH").u32(0x00020002).u16(v); }
    // The length 7 counts the terminating zero of "Binary", so append is given the length
    // explicitly; without it the zero would be left out.
    Bytes& subtypeBinary()
    {
        name("SUBTYPE").u32(0x00490002).u16(7);
        m_bytes.append("Binary", 7);
        return *this;
    }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The pieces add up to the 731 that the header states: 24 bytes of header, 400 for the 25 fields,
// 204 for their properties, 2 for the count of lists and 101 for the lists.
QByteArray expectedHeaderAndDefinition(quint32 records)
{
    Bytes b;
    b.u8(0x96).u8(0x19).u8(0xE0).u8(0xBD).u16(1).u16(0).u32(24).u16(25).u32(records).u32(3).u16(731);
    b.field("Clausur", 0x00080008, 1).provFlags();
    b.field("Lesson", 0x00080008, 1).provFlags();
    b.field("Indent", 0x004A0001, 2).width(2).provFlags();
    b.field("Position", 0x00010004, 0);
    b.field("Autornew", 0x004A0001, 1).width(50);
    b.field("Autorupd", 0x004A0001, 1).width(50);
    b.field("Datetimenew", 0x00080008, 0);
    b.field("Datetimeupd", 0x00080008, 0);
    b.field("Datefirstused", 0x00080008, 0);
    b.field("Datelastused", 0x00080008, 0);
    b.field("Clausurfirst", 0x00080008, 0);
    b.field("Clausurlast", 0x00080008, 0);
    b.field("Subject", 0x004A0001, 1).width(100);
    b.field("Desc1", 0x004A0001, 1).width(60);
    b.field("Desc2", 0x004A0001, 1).width(60);
    b.field("Desc3", 0x004A0001, 1).width(60);
    b.field("Desc4", 0x004A0001, 1).width(60);
    b.field("Desc5", 0x004A0001, 1).width(60);
    b.field("Int1", 0x00010004, 0);
    b.field("Int2", 0x00010004, 0);
    b.field("Int3", 0x00010004, 0);
    b.field("Int4", 0x00010004, 0);
    b.field("Int5", 0x00010004, 0);
    b.field("Body1", 0x004B0004, 1).subtypeBinary();
    b.field("Body2", 0x004B0004, 1).subtypeBinary();
    b.u16(3);
    b.name("DEFAULT_ORDER").u32(0x00820004).u32(3).u32(1).u32(2).u32(3);
    b.name("PRIMARY_KEY").u32(0x00820004).u32(3).u32(1).u32(2).u32(3);
    b.name("UNIQUE_KEY").u32(0x00820004).u32(4).u32(1).u32(3).u32(4).u32(2);
    return b.bytes();
}

TEST(LessonTable, EmptyTableWritesTheExpectedXml)
{
    LessonTable table;
    // A new table starts with the change log on, so it has to be switched off for the plain form.
    table.QDX.setLogChanges(false);
    EXPECT_EQ(table.QDX.saveToBytes(ClientDataSet::Format::Xml).toStdString(), kEmptyTableXml.toStdString());
    // With the change log on, PARAMS lists the (empty) change log.
    table.QDX.setLogChanges(true);
    EXPECT_EQ(table.QDX.saveToBytes(ClientDataSet::Format::Xml).toStdString(),
        QByteArray(kEmptyTableXml)
            .replace("UNIQUE_KEY=\"1 3 4 2\"", "UNIQUE_KEY=\"1 3 4 2\" CHANGE_LOG=\"\"")
            .toStdString());
}

TEST(LessonTable, ShippedTemplateIsTheEmptyTable)
{
    EXPECT_EQ(testpaths::readAll(testpaths::sourceDir() + QStringLiteral("/data/qdx.xml")).toStdString(),
        kEmptyTableXml.toStdString());
}

TEST(LessonTable, BinaryHeaderAndDefinitionAreExact)
{
    const QByteArray expected = expectedHeaderAndDefinition(0);
    ASSERT_EQ(expected.size(), 731);
    LessonTable table;
    // The log is still on here, yet the binary form has just the three lists; unlike the XML form
    // it shows nothing of an empty log.
    EXPECT_EQ(table.QDX.saveToBytes(ClientDataSet::Format::Binary), expected);
    // Read back from the XML form, the definition is the same to the byte.
    LessonTable fromXml;
    fromXml.QDX.loadFromBytes(kEmptyTableXml);
    EXPECT_EQ(fromXml.QDX.saveToBytes(ClientDataSet::Format::Binary), expected);
}

TEST(LessonTable, FieldComponentsCarryTheProviderFlags)
{
    LessonTable table;
    EXPECT_EQ(table.QDXClausur.providerFlags(), pfInUpdate | pfInWhere | pfInKey);
    EXPECT_EQ(table.QDXLesson.providerFlags(), pfInUpdate | pfInWhere | pfInKey);
    EXPECT_EQ(table.QDXIndent.providerFlags(), pfInUpdate | pfInWhere | pfInKey);
    EXPECT_EQ(table.QDXPosition.providerFlags(), pfInUpdate | pfInWhere);
    EXPECT_EQ(table.QDXBody2.providerFlags(), pfInUpdate | pfInWhere);
    // The lookup ignores case and returns the component itself, not a copy, which the compared
    // addresses show.
    EXPECT_EQ(&table.QDX.fieldByName(QStringLiteral("desc1")), &table.QDXDesc1);
    EXPECT_EQ(table.QDX.fieldCount(), 25);
}

TEST(LessonTable, LessonRowHasTheFormOfTheExportFile)
{
    LessonTable t;
    t.QDX.setLogChanges(false);
    // Whole days count from 30 December 1899 and the fraction is the time: 36955 of 86400 seconds
    // is 10:15:55. That is why 0 appears as 18991230 in the row.
    const double lesson = 45356 + (10 * 3600 + 15 * 60 + 55) / 86400.0; // 5 March 2024 10:15:55
    const double now = 45356 + (10 * 3600 + 17 * 60 + 2) / 86400.0;
    // Longer than the 25 characters of the field: the row keeps the text up to the "u" of "user",
    // counted before the quotes, ampersand and backslash are escaped.
    const QString user = QStringLiteral("A \"quoted\" & back\\slash user, thirty chars");
    t.QDX.insert();
    t.QDXClausur.setAsDateTime(0);
    t.QDXLesson.setAsDateTime(lesson);
    t.QDXIndent.setAsString(QStringLiteral("L"));
    t.QDXPosition.setAsInteger(0);
    t.QDXAutornew.setAsString(user);
    t.QDXAutorupd.setAsString(user);
    t.QDXDatetimenew.setAsDateTime(now);
    t.QDXDatetimeupd.setAsDateTime(now);
    for (DataField* f : { &t.QDXDatefirstused, &t.QDXDatelastused, &t.QDXClausurfirst, &t.QDXClausurlast })
        f->setAsDateTime(0);
    // A text set to QString() gets no attribute, as the missing Subject, Desc2 and Desc3 show.
    // Numbers and dates set to 0 are written.
    t.QDXSubject.setAsString(QString());
    t.QDXDesc1.setAsString(QString::fromUtf8("Übung"));
    t.QDXDesc2.setAsString(QString());
    t.QDXDesc3.setAsString(QString());
    for (DataField* f : { &t.QDXInt1, &t.QDXInt2, &t.QDXInt3, &t.QDXInt4, &t.QDXInt5 })
        f->setAsInteger(0);
    // Six bytes come out as Base64, e1xydGZ9, although the field type is named bin.hex.
    t.QDXBody1.setAsBytes(QByteArray("{\\rtf}"));
    t.QDX.post();
    const QByteArray xml = t.QDX.saveToBytes(ClientDataSet::Format::Xml);
    // Ü is expected encoded twice: its UTF-8 bytes C3 9C are taken as the Windows-1252 characters
    // Ã and œ, which give C3 83 C5 93. The literal is split after \x93 because the b of "bung" is
    // a hex digit and would join the escape.
    const QByteArray row
        = "<ROWDATA><ROW Clausur=\"18991230\" Lesson=\"20240305T10:15:55000\" Indent=\"L\" Position=\"0\" "
          "Autornew=\"A &quot;quoted&quot; &amp; back&#092;slash u\" "
          "Autorupd=\"A &quot;quoted&quot; &amp; back&#092;slash u\" "
          "Datetimenew=\"20240305T10:17:02000\" Datetimeupd=\"20240305T10:17:02000\" "
          "Datefirstused=\"18991230\" Datelastused=\"18991230\" Clausurfirst=\"18991230\" "
          "Clausurlast=\"18991230\" Desc1=\"\xC3\x83\xC5\x93"
          "bung\" Int1=\"0\" Int2=\"0\" Int3=\"0\" "
          "Int4=\"0\" Int5=\"0\" Body1=\"e1xydGZ9\"/></ROWDATA></DATAPACKET>";
    EXPECT_TRUE(xml.endsWith(row)) << xml.mid(xml.indexOf("<ROWDATA>")).constData();
    EXPECT_TRUE(t.QDXDesc4.isNull());
    EXPECT_TRUE(t.QDXBody2.isNull());
}

TEST(LessonTable, LoadingNeedsTheTwentyFiveFieldsAndCarriesMore)
{
    // The same table goes through all three loads, so the last also shows that a failed load does
    // not prevent a later one.
    LessonTable t;
    QByteArray lacking = kEmptyTableXml;
    lacking.replace("<FIELD attrname=\"Int3\" fieldtype=\"i4\"/>", "");
    EXPECT_THROW(t.QDX.loadFromBytes(lacking), PlatformError);
    EXPECT_FALSE(t.QDX.active());

    // Here the field is present under its name but with i2 in place of i4, so the kind alone
    // causes the refusal.
    QByteArray wrongKind = kEmptyTableXml;
    wrongKind.replace(
        "<FIELD attrname=\"Int3\" fieldtype=\"i4\"/>", "<FIELD attrname=\"Int3\" fieldtype=\"i2\"/>");
    EXPECT_THROW(t.QDX.loadFromBytes(wrongKind), PlatformError);

    QByteArray more = kEmptyTableXml;
    more.replace("</FIELDS>", "<FIELD attrname=\"Extra\" fieldtype=\"string.uni\" WIDTH=\"20\"/></FIELDS>");
    t.QDX.loadFromBytes(more);
    t.QDX.setLogChanges(false);
    EXPECT_EQ(t.QDX.fieldCount(), 26);
    EXPECT_EQ(t.QDX.saveToBytes(ClientDataSet::Format::Xml).toStdString(), more.toStdString());
    // The extra field must survive the binary form too, so the packet goes through a second table
    // and is compared as XML.
    LessonTable again;
    again.QDX.loadFromBytes(t.QDX.saveToBytes(ClientDataSet::Format::Binary));
    again.QDX.setLogChanges(false);
    EXPECT_EQ(again.QDX.saveToBytes(ClientDataSet::Format::Xml).toStdString(), more.toStdString());
}

} // namespace
