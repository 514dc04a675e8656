#pragma once

#include "gamedata/army_list.h"
#include "gamedata/selection_entry.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace kestrine {

class AppController;

// What the exports read of the application controller.
class ExportHost
{
public:
    virtual ~ExportHost() = default;
    // The list's display category names, in display order.
    [[nodiscard]] virtual QStringList displayCategoryNames(const ArmyList &list) = 0;
    [[nodiscard]] virtual QString playerName() = 0;
    [[nodiscard]] virtual QString teamName() = 0;
    // The shared selection-entry groups of the loaded game data.
    [[nodiscard]] virtual SharedList<SelectionEntryGroup> sharedSelectionEntryGroups() = 0;
    [[nodiscard]] virtual QSet<QString> coreRuleNames() = 0;
    [[nodiscard]] virtual QSet<QString> coreRuleIds() = 0;
};

// The controller as the exports see it; the controller outlives the host.
[[nodiscard]] std::shared_ptr<ExportHost> exportHostFor(AppController &controller);

// The copy of a list prepared for export by the registered association service; the list itself
// when none is registered.
[[nodiscard]] ArmyListPtr prepareListForExport(const ArmyListPtr &list);

} // namespace kestrine
