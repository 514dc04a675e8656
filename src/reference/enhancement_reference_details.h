#pragma once

#include "foundation/json.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kestrine {

// What an enhancement's bearer can be attached to and which weapons it grants, read from the
// reference tables; plain synchronous reads without logging.
class EnhancementReferenceDetails final
{
public:
    using Cleaner = std::function<QString(const std::optional<QString> &)>;

    EnhancementReferenceDetails() = delete;

    // The rows of a table that are objects, in table order; none when the table is absent or not
    // a list.
    [[nodiscard]] static QList<const Json *> rows(const Json *tables, const char *table);
    // {"type", "names"} per group kind ("leader" when none is given), in the order first met;
    // kinds without a resolvable name are left out.
    [[nodiscard]] static QList<Json> attachGroups(const Json *tables, const QString &enhancementId, const Cleaner &clean);
    // One map per granted wargear item, in item table order, with only the granted profiles.
    [[nodiscard]] static QList<Json> weapons(const Json *tables, const QString &enhancementId, const Cleaner &clean);
};

} // namespace kestrine
