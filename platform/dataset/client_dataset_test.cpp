/*
 * Exercises the client data set through its public operations and the field components bound to
 * it, comparing what is read back, saved or thrown. The fixture opens a fresh six-field table
 * before each test; records go in through the persistent components and come back through the same
 * ones after first, next or locate has chosen the current record. Since the components share that
 * one current record, a step that moves it changes what later reads return. Tests of loading use
 * further data sets and pass whole datapackets between them.
 */
#include "platform/dataset/client_dataset.h"

#include "platform/dataset/datapacket_format.h"
#include "platform/dataset/xml_datapacket.h"
#include "platform/ui/platform_error.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace DatapacketFormat;

namespace {

// The numbers in DEFAULT_ORDER count fields from one, so 1, 2, 3 are Clausur, Lesson and Indent;
// Name, Count and Body take no part in sorting. WIDTH counts bytes at two per character: 2 leaves
// Indent one character, 20 leaves Name ten.
TableDefinition smallDefinition()
{
    TableDefinition d;
    d.fields = {
        { QStringLiteral("Clausur"), kTypeDateTime, kAttrUnNamed, {} },
        { QStringLiteral("Lesson"), kTypeDateTime, kAttrUnNamed, {} },
        { QStringLiteral("Indent"), kTypeWideText, kAttrUnNamed,
            { DataProperty::unsigned16(QStringLiteral("WIDTH"), 2) } },
        { QStringLiteral("Name"), kTypeWideText, kAttrUnNamed,
            { DataProperty::unsigned16(QStringLiteral("WIDTH"), 20) } },
        { QStringLiteral("Count"), kTypeInteger, kAttrUnNamed, {} },
        { QStringLiteral("Body"), kTypeBlob, kAttrUnNamed, {} },
    };
    d.properties = { DataProperty::fieldList(QStringLiteral("DEFAULT_ORDER"), { 1, 2, 3 }) };
    return d;
}

class ClientDataSetTest : public ::testing::Test {
protected:
    void SetUp() override { table.createDataSet(smallDefinition()); }

    // Stores one complete record apart from Body, which stays null. Clausur and Indent are the
    // same in every record made here, so Lesson alone decides the place. Count is written even
    // when it is 0 and is then a value, not null. After post the new record is the current one.
    void add(double lesson, const QString& name, int count = 0)
    {
        table.insert();
        Clausur.setAsDateTime(0.0);
        Lesson.setAsDateTime(lesson);
        Indent.setAsString(QStringLiteral("L"));
        Name.setAsString(name);
        Count.setAsInteger(count);
        table.post();
    }

    // Walks the table with its own cursor and leaves it at the end, so a test that goes on to edit
    // or read a record has to locate it again first.
    QStringList namesInOrder()
    {
        QStringList names;
        for (table.first(); !table.eof(); table.next())
            names.append(Name.asString());
        return names;
    }

    // The table is declared ahead of the components because each one registers with it on
    // construction and unregisters on destruction. Members are destroyed in reverse order, so the
    // table outlives them; declared after them, it would be gone when they call it.
    ClientDataSet table { QStringLiteral("T") };
    DataField Clausur { table, QStringLiteral("Clausur"), FieldKind::DateTime };
    DataField Lesson { table, QStringLiteral("Lesson"), FieldKind::DateTime };
    DataField Indent { table, QStringLiteral("Indent"), FieldKind::WideString };
    DataField Name { table, QStringLiteral("Name"), FieldKind::WideString };
    DataField Count { table, QStringLiteral("Count"), FieldKind::Integer };
    DataField Body { table, QStringLiteral("Body"), FieldKind::Blob };
};

TEST_F(ClientDataSetTest, RecordsInsertedOutOfOrderAreHeldInKeyOrder)
{
    add(45356.3, QStringLiteral("c"));
    add(45356.1, QStringLiteral("a"));
    add(45356.2, QStringLiteral("b"));
    add(45356.1, QStringLiteral("a2")); // equal keys keep the order they were stored in
    EXPECT_EQ(table.recordCount(), 4);
    EXPECT_EQ(namesInOrder(), QStringList({ "a", "a2", "b", "c" }));
}

// Each key is stored twice over, as a Lesson and as a Count. Lessons lie 1/10000 day apart, so no
// two are equal, and Count must then read 0, 1, 2 and so on. The final total shows that no record
// was lost.
TEST_F(ClientDataSetTest, ManyRecordsInRandomOrderComeOutSorted)
{
    std::vector<int> keys(2000);
    for (int i = 0; i < int(keys.size()); ++i)
        keys[std::size_t(i)] = i;
    // A fixed seed keeps the order the same from run to run with a given standard library, so a
    // failure can be repeated.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    for (const int key : keys)
        add(45000 + key / 10000.0, QString::number(key), key);
    int expected = 0;
    for (table.first(); !table.eof(); table.next())
        ASSERT_EQ(Count.asInteger(), expected++);
    EXPECT_EQ(expected, 2000);
}

// The Lesson values are quarters of a day, which a double holds exactly, so equality does not hang
// on rounding. Adding 1e-9 still gives a different double at this size, where neighbours are about
// 7e-12 apart, and must miss. Text of no use to an integer field is a miss too, not an error.
TEST_F(ClientDataSetTest, LocateComparesExactly)
{
    add(45356.25, QStringLiteral("first"));
    add(45356.5, QStringLiteral("second"));
    add(45356.75, QStringLiteral("third"));
    struct Case {
        QString fields;
        QVariantList values;
        bool found;
        QString name;
    } cases[] = {
        { QStringLiteral("Clausur;Lesson;Indent"), { 0.0, 45356.5, QStringLiteral("L") }, true,
            QStringLiteral("second") },
        { QStringLiteral("Clausur; Lesson; Indent"), { 0.0, 45356.75, QStringLiteral("L") }, true,
            QStringLiteral("third") },
        { QStringLiteral("clausur;lesson"), { 0.0, 45356.25 }, true, QStringLiteral("first") },
        { QStringLiteral("Clausur;Lesson;Indent"), { 0.0, 45356.5, QStringLiteral("l") }, false, {} },
        { QStringLiteral("Clausur;Lesson;Indent"), { 0.0, 45356.5 + 1e-9, QStringLiteral("L") }, false, {} },
        { QStringLiteral("Name"), { QStringLiteral("thi") }, false, {} },
        { QStringLiteral("Name"), { QStringLiteral("third") }, true, QStringLiteral("third") },
        { QStringLiteral("Name"), { QStringLiteral("THIRD") }, false, {} },
        { QStringLiteral("Count"), { QStringLiteral("no number") }, false, {} },
        { QStringLiteral("Body"), { QVariant() }, true, QStringLiteral("first") },
    };
    for (const Case& c : cases) {
        // Returning to the first record gives every case the same start, so a miss can be
        // recognised by Name still reading "first".
        table.first();
        EXPECT_EQ(table.locate(c.fields, c.values), c.found) << c.fields.toStdString();
        if (c.found)
            EXPECT_EQ(Name.asString(), c.name) << c.fields.toStdString();
        else
            EXPECT_EQ(Name.asString(), QStringLiteral("first")) << "the current record stays";
    }
    // Both calls are wrong in form, not merely without a match: one names an unknown field, the
    // other gives one value for two fields.
    EXPECT_THROW(table.locate(QStringLiteral("Nope"), { 1 }), PlatformError);
    EXPECT_THROW(table.locate(QStringLiteral("Clausur;Lesson"), { 0.0 }), PlatformError);
}

// The cut happens on assignment, so the short text can be read before post, and posting leaves it
// as it is. Sixteen characters become ten in Name, two become one in Indent.
TEST_F(ClientDataSetTest, TextLongerThanTheFieldIsCutSilently)
{
    table.insert();
    Name.setAsString(QStringLiteral("0123456789ABCDEF")); // WIDTH 20: ten characters
    Indent.setAsString(QStringLiteral("LX"));
    EXPECT_EQ(Name.asString(), QStringLiteral("0123456789"));
    EXPECT_EQ(Indent.asString(), QStringLiteral("L"));
    table.post();
    EXPECT_EQ(Name.asString(), QStringLiteral("0123456789"));
}

TEST_F(ClientDataSetTest, EditRepositionsAndCancelDiscards)
{
    add(3, QStringLiteral("c"));
    add(1, QStringLiteral("a"));
    ASSERT_TRUE(table.locate(QStringLiteral("Clausur;Lesson;Indent"), { 0.0, 1.0, QStringLiteral("L") }));
    table.edit();
    // Lesson is part of the sort key, so post has to move the record: from 1, ahead of "c" at 3,
    // to 5, behind it.
    Lesson.setAsDateTime(5);
    table.post();
    EXPECT_EQ(namesInOrder(), QStringList({ "c", "a" }));

    ASSERT_TRUE(table.locate(QStringLiteral("Name"), { QStringLiteral("c") }));
    table.edit();
    Name.setAsString(QStringLiteral("changed"));
    table.cancel();
    EXPECT_EQ(Name.asString(), QStringLiteral("c"));

    // A pending insert that is neither posted nor cancelled is dropped by the next operation.
    table.insert();
    Lesson.setAsDateTime(2);
    // The pending record has exactly this key. It is not found because locate discards it before
    // searching, which also brings the state back to Browse.
    EXPECT_FALSE(table.locate(QStringLiteral("Clausur;Lesson;Indent"), { 0.0, 2.0, QStringLiteral("L") }));
    EXPECT_EQ(table.recordCount(), 2);
    EXPECT_EQ(table.state(), ClientDataSet::State::Browse);
}

TEST_F(ClientDataSetTest, BlobsComeFromStreamsAndValuesCanBeNull)
{
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end: three binary bytes and seven letters make ten.
    QByteArray bytes("\x00\x01\xFFpayload", 10);
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    table.insert();
    EXPECT_TRUE(Body.isNull());
    Body.loadFromStream(stream);
    // Even a null QString is stored as text, so the field counts as filled. Count and Lesson are
    // never assigned here; they stay null and read as zero.
    Name.setAsString(QString());
    table.post();
    EXPECT_EQ(Body.asBytes(), bytes);
    EXPECT_FALSE(Name.isNull()) << "an empty text is a value";
    EXPECT_TRUE(Count.isNull());
    EXPECT_EQ(Count.asInteger(), 0);
    EXPECT_EQ(Lesson.asDateTime(), 0.0);
}

TEST_F(ClientDataSetTest, StatesAndClosedTableFailWithThePlatformMessages)
{
    EXPECT_THROW(Name.setAsString(QStringLiteral("x")), PlatformError) << "browsing";
    EXPECT_THROW(table.post(), PlatformError);
    EXPECT_THROW(table.edit(), PlatformError) << "no current record";
    EXPECT_THROW(Name.setAsBytes("x"), PlatformError) << "a text is no blob";
    table.insert();
    // The insert before this puts the table in a state that accepts writes, so the error can only
    // come from the value, a day number far beyond valid dates.
    EXPECT_THROW(Lesson.setAsDateTime(1e9), PlatformError);
    table.cancel();

    table.close();
    EXPECT_FALSE(table.active());
    const QString closed = QStringLiteral("Operation bei geschlossener Datenmenge nicht ausführbar");
    // These calls are all expected to fail with the same message. Reading and writing through Name
    // is included because a component outlives the closing of its table and has to notice it.
    const std::vector<std::function<void()>> operations = {
        [&] { table.emptyDataSet(); },
        [&] { table.recordCount(); },
        [&] { table.insert(); },
        [&] { table.edit(); },
        [&] { table.post(); },
        [&] { table.locate(QStringLiteral("Name"), { QStringLiteral("a") }); },
        [&] { table.setLogChanges(false); },
        [&] { table.saveToBytes(ClientDataSet::Format::Xml); },
        [&] { Name.asString(); },
        [&] { Name.setAsString(QStringLiteral("a")); },
        [&] { table.fieldByName(QStringLiteral("Name")); },
    };
    for (const auto& operation : operations) {
        try {
            operation();
            ADD_FAILURE() << "no error on a closed table";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.message(), closed);
        }
    }
}

// Switching the log off clears the marks of "c" and "a", and "b" is stored while it is off. With
// the log on again, "z" is new (state 4) and the edit turns the unmarked "b" into a modified
// record (state 8).
TEST_F(ClientDataSetTest, ChangeLogMarksRowsAndKeepsTheOrderOfStorage)
{
    add(3, QStringLiteral("c"));
    add(1, QStringLiteral("a"));
    table.setLogChanges(false);
    add(2, QStringLiteral("b"));
    table.setLogChanges(true);
    add(0.5, QStringLiteral("z"));
    ASSERT_TRUE(table.locate(QStringLiteral("Name"), { QStringLiteral("b") }));
    table.edit();
    Count.setAsInteger(9);
    table.post();

    const QByteArray xml = table.saveToBytes(ClientDataSet::Format::Xml);
    const qsizetype rows = xml.indexOf("<ROWDATA>");
    // Rows stand in the order stored, c, a, b, z, although "z" has the lowest key. Day 0 is 30
    // December 1899, so Lesson 3 is written as 19000102, and 0.5 as noon of day 0. Body is null
    // and gets no attribute, while a Count of 0 does.
    EXPECT_EQ(xml.mid(rows),
        QByteArray("<ROWDATA>"
                   "<ROW RowState=\"0\" Clausur=\"18991230\" Lesson=\"19000102\" Indent=\"L\" Name=\"c\" "
                   "Count=\"0\"/>"
                   "<ROW RowState=\"0\" Clausur=\"18991230\" Lesson=\"18991231\" Indent=\"L\" Name=\"a\" "
                   "Count=\"0\"/>"
                   "<ROW RowState=\"8\" Clausur=\"18991230\" Lesson=\"19000101\" Indent=\"L\" Name=\"b\" "
                   "Count=\"9\"/>"
                   "<ROW RowState=\"4\" Clausur=\"18991230\" Lesson=\"18991230T12:00:00000\" Indent=\"L\" "
                   "Name=\"z\" Count=\"0\"/>"
                   "</ROWDATA></DATAPACKET>"));
    // The log holds pairs of row number, counted from one, and state: row 3 has 8, row 4 has 4.
    // Unchanged rows are left out.
    EXPECT_NE(xml.indexOf("<PARAMS DEFAULT_ORDER=\"1 2 3\" CHANGE_LOG=\"3 8 4 4\"/>"), -1) << xml.constData();

    // With the log off the states vanish and the rows follow the key: 0.5, 1, 2, 3.
    table.setLogChanges(false);
    const QByteArray plain = table.saveToBytes(ClientDataSet::Format::Xml);
    EXPECT_EQ(plain.indexOf("RowState"), -1);
    EXPECT_EQ(plain.indexOf("CHANGE_LOG"), -1);
    EXPECT_LT(plain.indexOf("Name=\"z\""), plain.indexOf("Name=\"a\""));
    EXPECT_LT(plain.indexOf("Name=\"a\""), plain.indexOf("Name=\"b\""));
    EXPECT_LT(plain.indexOf("Name=\"b\""), plain.indexOf("Name=\"c\""));
}

// The names hold characters that XML must escape, a backslash, an umlaut and a character taking
// two UTF-16 units, yet stay within ten units so that nothing is cut. The third record leaves
// Clausur, Name and Count null.
TEST_F(ClientDataSetTest, BothFormsRoundTripRecordsAndRowStates)
{
    add(2, QString::fromUtf8("Übung \"&\\"), -5);
    add(1, QString::fromUtf16(u"\U0001F600 \u20AC"), 2147483647);
    table.insert();
    Lesson.setAsDateTime(7.000123);
    Body.setAsBytes(QByteArray(1000, '\xAB'));
    table.post();
    for (const auto format : { ClientDataSet::Format::Binary, ClientDataSet::Format::Xml }) {
        const QByteArray saved = table.saveToBytes(format);
        ClientDataSet copy;
        copy.loadFromBytes(saved);
        EXPECT_EQ(copy.definition(), table.definition());
        EXPECT_EQ(copy.recordCount(), 3);
        // Comparing the second save byte for byte also covers the row states, since loading leaves
        // the log on.
        EXPECT_EQ(copy.saveToBytes(format), saved);
        ASSERT_TRUE(copy.locate(QStringLiteral("Count"), { -5 }));
        EXPECT_EQ(copy.fieldByName(QStringLiteral("Name")).asString(), QString::fromUtf8("Übung \"&\\"));
    }
}

// Field components survive a change of definition as long as their name and kind are found again.
// An additional field does no harm; a missing Name or a Count of another type makes the load fail.
TEST_F(ClientDataSetTest, LoadingReplacesDefinitionAndFailsWithoutAPersistentField)
{
    TableDefinition other = smallDefinition();
    other.fields.append({ QStringLiteral("Extra"), kTypeInteger, kAttrUnNamed, {} });
    ClientDataSet source;
    source.createDataSet(other);
    source.insert();
    source.fieldByName(QStringLiteral("Extra")).setAsInteger(42);
    source.post();
    table.loadFromBytes(source.saveToBytes(ClientDataSet::Format::Binary));
    EXPECT_EQ(table.fieldCount(), 7);
    // No persistent component exists for Extra, so the table supplies its own, found regardless of
    // case.
    EXPECT_EQ(table.fieldByName(QStringLiteral("extra")).asInteger(), 42);
    EXPECT_TRUE(table.logChanges());

    TableDefinition lacking = smallDefinition();
    // Index 3 is Name, the fourth field. It lies outside DEFAULT_ORDER, whose numbers therefore
    // still point at the same three fields.
    lacking.fields.removeAt(3);
    source.createDataSet(lacking);
    try {
        table.loadFromBytes(source.saveToBytes(ClientDataSet::Format::Xml));
        ADD_FAILURE() << "loaded without Name";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Feld 'Name' nicht gefunden"));
    }
    EXPECT_FALSE(table.active());

    TableDefinition wrongKind = smallDefinition();
    wrongKind.fields[4].type = kTypeDateTime;
    source.createDataSet(wrongKind);
    EXPECT_THROW(table.loadFromBytes(source.saveToBytes(ClientDataSet::Format::Binary)), PlatformError);
    EXPECT_FALSE(table.active());
}

TEST_F(ClientDataSetTest, SavedFileLoadsAgainAndAMissingFileIsNamedInTheError)
{
    // The cases of saving (permissions, links, failures) are WholeFileWriter's.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.qdx"));
    add(1, QStringLiteral("a"));
    table.saveToFile(path, ClientDataSet::Format::Binary);
    ClientDataSet copy;
    copy.loadFromFile(path);
    EXPECT_EQ(copy.recordCount(), 1);

    try {
        // The copy is open with one record at this point; a failed load still leaves it closed
        // instead of keeping the former contents.
        copy.loadFromFile(dir.filePath(QStringLiteral("missing.qdx")));
        ADD_FAILURE();
    } catch (const PlatformError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("missing.qdx")));
    }
    EXPECT_FALSE(copy.active());
}

} // namespace
