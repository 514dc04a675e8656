#pragma once

#include "gamedata/list_rules_services.h"

#include "foundation/services.h"

#include <cmath>

namespace kestrine::test {

// The 40k behaviour in small: detachments are the children of "Detachment" selections, and the
// limit is the first "pts" cost limit above 0.
class FakeListRulesServices final : public ListRulesServices
{
public:
    QStringList selectedDetachmentNames(const ArmyList &list) const override
    {
        QStringList names;
        for (const auto &force : list.forces()) {
            for (const auto &selection : force->selections) {
                if (!selection->name.contains(u"Detachment") || !selection->selections)
                    continue;
                for (const auto &child : *selection->selections) {
                    if (!child->name.isEmpty() && !names.contains(child->name))
                        names.append(child->name);
                }
            }
        }
        return names;
    }

    std::optional<qint64>
    pointsLimitFromCostLimits(const QString &,
                              const std::vector<CostLimit> &costLimits) const override
    {
        for (const auto &limit : costLimits) {
            bool ok = false;
            const double value = limit.value.trimmed().toDouble(&ok);
            if (limit.name == u"pts" && ok && value > 0)
                return std::llround(value);
        }
        return std::nullopt;
    }

    // Registers a fake in the current registry.
    static void install()
    {
        Services::add<ListRulesServices>(std::make_shared<FakeListRulesServices>());
    }
};

} // namespace kestrine::test
