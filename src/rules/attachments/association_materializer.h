#pragma once

#include <functional>
#include <memory>

namespace kestrine {

class ArmyList;
class Selection;

// Cuts every association holder of a list into one piece per assigned model, placed under the
// model selection that carries it; a model stack of which only some models carry a piece is
// split, its picks shared out in proportion.
class AssociationMaterializer final
{
public:
    AssociationMaterializer() = delete;

    // A deep copy of the list (top-level ids kept) in which each unit is first passed to the
    // reconcile function and then materialized. The list given in is not changed.
    [[nodiscard]] static std::shared_ptr<ArmyList>
    materialize(const ArmyList &list, const std::function<void(Selection &)> &reconcile);
};

} // namespace kestrine
