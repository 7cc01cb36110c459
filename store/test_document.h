#pragma once

// Small working documents for the tests of the export, built in code.

#include "platform/richview/rich_document.h"
#include "platform/richview/rich_view_editor.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace testdoc {

// One paragraph per entry: "[pic]" is a picture item, "[tab]" a tab item, anything else a text
// item in text style 0.
inline RichDocument paragraphs(const QStringList& entries, int textStyle = 0)
{
    RichDocument doc;
    for (const QString& entry : entries) {
        RichItem item;
        item.paragraphStart = true;
        if (entry == QLatin1String("[pic]")) {
            item.styleNo = rvsPicture;
            auto picture = std::make_shared<RichPicture>();
            picture->format = "png";
            picture->data = QByteArray("\x89PNG-not-really", 15);
            picture->size = QSize(16, 16);
            item.setPicture(picture);
        } else if (entry == QLatin1String("[tab]")) {
            item.styleNo = rvsTab;
        } else {
            item.styleNo = textStyle;
            item.text = entry;
        }
        doc.append(std::move(item));
    }
    return doc;
}

// Replaces the editor's content by the document (its items refer to the editor's style sheet).
inline void load(RichViewEditor& editor, const RichDocument& doc)
{
    editor.setDocument(doc.clone());
    editor.setModified(false);
}

inline void load(RichViewEditor& editor, const QStringList& entries)
{
    load(editor, paragraphs(entries));
}

// The editor's items joined by "|": text items as their text, pictures "[pic]", tabs "[tab]",
// other items "[item]".
inline QString dump(const RichDocument& doc)
{
    QStringList parts;
    for (int i = 0; i < doc.itemCount(); ++i) {
        const RichItem& item = doc.item(i);
        if (item.isText())
            parts.append(item.text);
        else if (item.styleNo == rvsPicture)
            parts.append(QStringLiteral("[pic]"));
        else if (item.styleNo == rvsTab)
            parts.append(QStringLiteral("[tab]"));
        else
            parts.append(QStringLiteral("[item]"));
    }
    return parts.join(QLatin1Char('|'));
}

inline QString dump(const RichViewEditor& editor)
{
    return dump(editor.document());
}

} // namespace testdoc
