#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

// Text of metafile records: single-byte text in Windows-1252, and the Symbol font's code
// points, which formulas use for Greek letters and mathematical signs, as Unicode.
class MetafileText {
public:
    static QString ansi(const QByteArray& bytes);
    static QString symbol(const QByteArray& bytes);
    static QChar symbolChar(unsigned char code);

};
