/*
 * Derives from a field's type code and properties how its values are held and how long its texts
 * may be. valueClassOf sorts the code into a class, with Raw as the fallback for combinations it
 * does not handle, and maxLength builds on that class and on the WIDTH property.
 */
#include "platform/dataset/field_def.h"

using namespace DatapacketFormat;

ValueClass FieldDef::valueClassOf(quint32 type)
{
    if (isArray(type))
        return ValueClass::Raw;
    const quint32 kind = kindOf(type);
    const quint32 size = sizeOf(type);
    const bool integerSize = size == 1 || size == 2 || size == 4 || size == 8;
    if (!isVarying(type)) {
        switch (kind) {
        case kKindSigned:
            return integerSize ? ValueClass::Signed : ValueClass::Raw;
        case kKindUnsigned:
            return integerSize ? ValueClass::Unsigned : ValueClass::Raw;
        case kKindBoolean:
            return integerSize && size < 8 ? ValueClass::Boolean : ValueClass::Raw;
        case kKindFloat:
            return size == 8 ? ValueClass::Float : ValueClass::Raw;
        case kKindDateTime:
            return size == 8 ? ValueClass::DateTime : ValueClass::Raw;
        default:
            return ValueClass::Raw;
        }
    }
    // The size of a varying type is its prefix width, so the kind alone decides. A number kind
    // marked as varying ends up as Raw.
    switch (kind) {
    case kKindAnsiText:
        return ValueClass::AnsiText;
    case kKindWideText:
        return ValueClass::WideText;
    case kKindBytes:
        return ValueClass::Bytes;
    default:
        return ValueClass::Raw;
    }
}

const DataProperty* FieldDef::property(const QString& propertyName) const
{
    for (const DataProperty& p : properties) {
        // When a name occurs twice, the first property in stored order wins.
        if (p.name.compare(propertyName, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

int FieldDef::maxLength() const
{
    const ValueClass vc = valueClass();
    if (vc != ValueClass::WideText && vc != ValueClass::AnsiText)
        return 0;
    const DataProperty* width = property(QStringLiteral("WIDTH"));
    const std::optional<qint64> bytes = width ? width->integer() : std::nullopt;
    // The upper bound keeps the result within int; a width of zero or less counts as no limit.
    if (!bytes || *bytes <= 0 || *bytes > 0x7FFFFFFF)
        return 0;
    // A WIDTH of 40 gives 20 UTF-16 units. A WIDTH of 1 would halve to 0, which means no limit, so
    // the result is held at 1 or more.
    return vc == ValueClass::WideText ? int(std::max<qint64>(1, *bytes / 2)) : int(*bytes);
}
