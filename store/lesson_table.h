#pragma once

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_field.h"
#include "platform/dataset/table_definition.h"

// The lesson table QDX with its 25 field components, as the main window owns them. Created
// open with the built-in definition and no records; loading a datapacket replaces definition
// and records and succeeds only when the 25 fields are there with their kinds (further fields
// are carried along). The components live as long as the table.
struct LessonTable {
    LessonTable();

    // The definition stored with the main window: 25 fields, all faUnNamed; PROVFLAGS 7 on
    // Clausur, Lesson and Indent; WIDTH (2 x size) on the texts; SUBTYPE "Binary" on the
    // bodies; DEFAULT_ORDER 1 2 3, PRIMARY_KEY 1 2 3, UNIQUE_KEY 1 3 4 2.
    static TableDefinition builtInDefinition();

    ClientDataSet QDX { QStringLiteral("QDX") };

    static constexpr ProviderFlags kKeyFlags = pfInUpdate | pfInWhere | pfInKey;

    DataField QDXClausur { QDX, QStringLiteral("Clausur"), FieldKind::DateTime, kKeyFlags };
    DataField QDXLesson { QDX, QStringLiteral("Lesson"), FieldKind::DateTime, kKeyFlags };
    DataField QDXIndent { QDX, QStringLiteral("Indent"), FieldKind::WideString, kKeyFlags };
    DataField QDXPosition { QDX, QStringLiteral("Position"), FieldKind::Integer };
    DataField QDXAutornew { QDX, QStringLiteral("Autornew"), FieldKind::WideString };
    DataField QDXAutorupd { QDX, QStringLiteral("Autorupd"), FieldKind::WideString };
    DataField QDXDatetimenew { QDX, QStringLiteral("Datetimenew"), FieldKind::DateTime };
    DataField QDXDatetimeupd { QDX, QStringLiteral("Datetimeupd"), FieldKind::DateTime };
    DataField QDXDatefirstused { QDX, QStringLiteral("Datefirstused"), FieldKind::DateTime };
    DataField QDXDatelastused { QDX, QStringLiteral("Datelastused"), FieldKind::DateTime };
    DataField QDXClausurfirst { QDX, QStringLiteral("Clausurfirst"), FieldKind::DateTime };
    DataField QDXClausurlast { QDX, QStringLiteral("Clausurlast"), FieldKind::DateTime };
    DataField QDXSubject { QDX, QStringLiteral("Subject"), FieldKind::WideString };
    DataField QDXDesc1 { QDX, QStringLiteral("Desc1"), FieldKind::WideString };
    DataField QDXDesc2 { QDX, QStringLiteral("Desc2"), FieldKind::WideString };
    DataField QDXDesc3 { QDX, QStringLiteral("Desc3"), FieldKind::WideString };
    DataField QDXDesc4 { QDX, QStringLiteral("Desc4"), FieldKind::WideString };
    DataField QDXDesc5 { QDX, QStringLiteral("Desc5"), FieldKind::WideString };
    DataField QDXInt1 { QDX, QStringLiteral("Int1"), FieldKind::Integer };
    DataField QDXInt2 { QDX, QStringLiteral("Int2"), FieldKind::Integer };
    DataField QDXInt3 { QDX, QStringLiteral("Int3"), FieldKind::Integer };
    DataField QDXInt4 { QDX, QStringLiteral("Int4"), FieldKind::Integer };
    DataField QDXInt5 { QDX, QStringLiteral("Int5"), FieldKind::Integer };
    DataField QDXBody1 { QDX, QStringLiteral("Body1"), FieldKind::Blob };
    DataField QDXBody2 { QDX, QStringLiteral("Body2"), FieldKind::Blob };
};
