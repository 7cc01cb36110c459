#pragma once

#include <QByteArray>
#include <QString>

// Text inside a help file: pages and sitemaps name their encoding in a meta tag, or are UTF-8,
// or else are in the Windows code page 1252 that German help files are compiled with.
namespace chmtext {

// Decodes Windows-1252 bytes (the five undefined codes become U+FFFD).
QString fromWindows1252(QByteArrayView bytes);

// Decodes an HTML page or sitemap: by its byte-order mark or meta charset when that names UTF-8,
// UTF-16 or a Latin code page; otherwise UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString decodeHtml(const QByteArray& bytes);

// Replaces the character references of HTML (&amp; &uuml; &#252; &#xFC; ...) in an attribute value
// or text; unknown references stay as they are.
QString decodeEntities(const QString& text);

} // namespace chmtext
