/*
 * Builds the table's definition in code and opens QDX with it. A helper appends the fields one
 * after another, so the order of its calls fixes the field numbers. The three key lists at the end
 * refer to those numbers, counted from 1.
 */
#include "store/lesson_table.h"

#include "platform/dataset/datapacket_format.h"

using namespace DatapacketFormat;

LessonTable::LessonTable()
{
    // The field components, declared after QDX, are already constructed on it when this body runs.
    QDX.createDataSet(builtInDefinition());
}

TableDefinition LessonTable::builtInDefinition()
{
    TableDefinition definition;
    auto add = [&](const char* name, quint32 type, QList<DataProperty> properties = {}) {
        definition.fields.append(
            FieldDef { QString::fromLatin1(name), type, kAttrUnNamed, std::move(properties) });
    };
    const DataProperty provFlags = DataProperty::signed32(QStringLiteral("PROVFLAGS"), 7, true);
    // Two bytes for each character: width(25) gives 50.
    auto width = [](quint16 characters) {
        return DataProperty::unsigned16(QStringLiteral("WIDTH"), quint16(2 * characters));
    };
    const DataProperty binary = DataProperty::ansiText(QStringLiteral("SUBTYPE"), QStringLiteral("Binary"));

    add("Clausur", kTypeDateTime, { provFlags });
    add("Lesson", kTypeDateTime, { provFlags });
    add("Indent", kTypeWideText, { width(1), provFlags });
    add("Position", kTypeInteger);
    add("Autornew", kTypeWideText, { width(25) });
    add("Autorupd", kTypeWideText, { width(25) });
    for (const char* name :
        { "Datetimenew", "Datetimeupd", "Datefirstused", "Datelastused", "Clausurfirst", "Clausurlast" })
        add(name, kTypeDateTime);
    add("Subject", kTypeWideText, { width(50) });
    for (const char* name : { "Desc1", "Desc2", "Desc3", "Desc4", "Desc5" })
        add(name, kTypeWideText, { width(30) });
    for (const char* name : { "Int1", "Int2", "Int3", "Int4", "Int5" })
        add(name, kTypeInteger);
    add("Body1", kTypeBlob, { binary });
    add("Body2", kTypeBlob, { binary });

    // By field number, UNIQUE_KEY 1 3 4 2 is Clausur, Indent, Position, Lesson, so inserting a
    // field before these shifts the keys.
    definition.properties = {
        DataProperty::fieldList(QStringLiteral("DEFAULT_ORDER"), { 1, 2, 3 }),
        DataProperty::fieldList(QStringLiteral("PRIMARY_KEY"), { 1, 2, 3 }),
        DataProperty::fieldList(QStringLiteral("UNIQUE_KEY"), { 1, 3, 4, 2 }),
    };
    return definition;
}
