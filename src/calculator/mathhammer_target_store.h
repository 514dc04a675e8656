#pragma once

#include "foundation/json.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

// The user's custom targets, the target order and the hidden standard targets, kept as account
// preferences in the process-wide preference store. Holds no state; upgrades targets saved by
// earlier versions on load. Failures of the preference store reach the caller.
class MathhammerTargetStore final
{
public:
    MathhammerTargetStore() = delete;

    // Whether anything was migrated, and the targets in their stored order.
    [[nodiscard]] static std::pair<bool, std::vector<Json>> loadCustomTargets();
    // Targets without an id get one written into the given maps first.
    static QCoro::Task<> saveCustomTargets(std::vector<Json> &targets);
    // Milliseconds since the epoch, "_", n, "_" and a random number from 0 to 9998.
    [[nodiscard]] static QString newId(int n = 0);

    // None when no order is stored.
    [[nodiscard]] static std::optional<QStringList> loadOrder();
    static QCoro::Task<> saveOrder(QStringList ids);
    [[nodiscard]] static QStringList loadHiddenDefaults();
    static QCoro::Task<> saveHiddenDefaults(QStringList names);

    // Whether a preference key belongs to the store.
    [[nodiscard]] static bool owns(const QString &key);
};

} // namespace kestrine
