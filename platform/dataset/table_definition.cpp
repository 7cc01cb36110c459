#include "platform/dataset/table_definition.h"

int TableDefinition::indexOf(const QString& fieldName) const
{
    // The case is folded a UTF-16 unit at a time, so names of other lengths never match; the
    // length test spares the fold for most fields.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.size() == fieldName.size() && fields[i].name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const DataProperty* TableDefinition::property(const QString& propertyName) const
{
    for (const DataProperty& p : properties) {
        if (p.name.compare(propertyName, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

std::vector<int> TableDefinition::defaultOrder() const
{
    std::vector<int> order;
    const DataProperty* p = property(QStringLiteral("DEFAULT_ORDER"));
    const std::optional<QList<qint64>> numbers = p ? p->integerList() : std::nullopt;
    if (!numbers)
        return order;
    for (const qint64 number : *numbers) {
        if (number >= 1 && number <= fields.size())
            order.push_back(int(number - 1));
    }
    return order;
}
