#pragma once

#include "foundation/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrine {

// The inputs the calculator's target list is assembled from.
struct MathhammerTargetInputs final
{
    std::vector<Json> sessionTargets;
    std::vector<Json> customTargets;
    QSet<QString> hiddenTargets;
    std::optional<QStringList> targetOrder;
};

// The six standard targets and the assembly of the list every part of the calculator works from.
class MathhammerTargetList final
{
public:
    MathhammerTargetList() = delete;

    static constexpr int kMaxCustomTargets = 10;

    [[nodiscard]] static std::vector<Json> standardTargets(bool is11eRules);
    // Session targets first, then the shown standard and custom targets in the saved order; every
    // entry carries "_orderId". New maps on every call.
    [[nodiscard]] static std::vector<Json> assemble(const MathhammerTargetInputs &inputs, bool is11eRules);
    [[nodiscard]] static std::vector<Json> compositeTargets(const std::vector<Json> &targets);
    [[nodiscard]] static bool changed(const MathhammerTargetInputs &inputs);
    [[nodiscard]] static bool anyHidden(const MathhammerTargetInputs &inputs);
    [[nodiscard]] static QString orderIdOf(const Json &target);
};

} // namespace kestrine
