#pragma once

#include <QByteArray>
#include <QList>
#include <QTextListFormat>

class QTextDocument;

// Writes a QTextDocument (the source editor's) as RTF: its whole content with character and
// block formats, pictures (the bytes they came with, else the drawn image as PNG), tables
// (nested ones with \itap and \nestcell) and lists, and every embedded object (see
// embedded_object.h) as an \object group with \objdata in the OLE1 form and its \result
// picture. RtfTextDocumentBuilder reads back what this writes.
class RtfTextDocumentWriter {
public:
    static QByteArray write(const QTextDocument& document);

    // The list table and list override table write() puts in the header for the lists it met,
    // \lsN standing for lists[N - 1]; empty for no lists.
    static QByteArray listTable(const QList<QTextListFormat>& lists);
};
