#pragma once

#include "platform/richedit/text_converter.h"

#include <QList>
#include <QString>

#include <memory>

// One converter as the machine lists it: the values "Extensions" (extensions separated by
// spaces), "Name" (its description) and "Path" (where the converter lives).
struct TextConverterEntry {
    QString extensions;
    QString name;
    QString path;
    std::shared_ptr<const TextConverter> converter; // never null
};

// Where the machine's text converters are listed (on Windows the registry key of the shared
// text converters; here the document converters installed on the machine). Tests use a list
// of their own.
class TextConverterSource {
public:
    virtual ~TextConverterSource() = default;
    // Every converter listed for the direction, in the order the machine lists them; an
    // empty list when there are none (no error).
    virtual QList<TextConverterEntry> converters(ConversionDirection direction) const = 0;
};

// A fixed list, for tests and for machines without converters.
class FixedTextConverterSource : public TextConverterSource {
public:
    QList<TextConverterEntry> importConverters;
    QList<TextConverterEntry> exportConverters;

    QList<TextConverterEntry> converters(ConversionDirection direction) const override
    {
        return direction == ConversionDirection::Import ? importConverters : exportConverters;
    }
};
