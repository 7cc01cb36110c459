#pragma once

#include "platform/dataset/datapacket.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

class QIODevice;

// The XML datapacket form (the template and the export file).
//
// The writer produces exactly one form: UTF-8 without byte order mark, the declaration, two
// spaces, then DATAPACKET on one line with nothing after it; field properties with a known name
// as FIELD attributes (SUBTYPE, DECIMALS, WIDTH first), the others as PARAM elements; table
// properties likewise on PARAMS; one ROW per record with an attribute per field that has a
// value. Value forms and escaping: XmlValueForms. With changeLog set, every ROW begins with a
// RowState attribute (values of RowState) and PARAMS ends with CHANGE_LOG, the list of pairs
// "row number (1-based, in the order written) and row state" of every row that is not
// unchanged.
//
// The reader accepts that form and its ordinary variants: a byte order mark (UTF-8 or UTF-16),
// whitespace and line breaks between elements, comments, single quotes, character references,
// a declared ISO-8859-1 or Windows-1252 encoding. It refuses document type declarations (and so
// any entity but the five predefined ones), CDATA, elements it does not know, nesting deeper
// than the datapacket needs, and more records than the input's size can justify; it never
// recurses. Nested datasets are not supported.
class XmlDatapacket {
public:
    // Reads a whole datapacket. Throws PlatformError naming line and column of the fault.
    static Datapacket read(QByteArrayView bytes);

    // Writes the datapacket with the records in the order given. Throws PlatformError when the
    // device fails.
    static void write(QIODevice& out, const TableDefinition& definition,
        const std::vector<const DataRecord*>& records, bool changeLog);
    static QByteArray toBytes(
        const TableDefinition& definition, const std::vector<const DataRecord*>& records, bool changeLog);

    // Whether the property name is one the writer puts as an attribute (compared without
    // regard to case).
    static bool isKnownPropertyName(QStringView name);
};
