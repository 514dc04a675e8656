#pragma once

#include "foundation/json.h"
#include "gamedata/army_list.h"

class QWidget;

namespace kestrine {

class HobbyCollectionService;

// The list's models and points per hobby stage, as the hobby summary dialog shows them.
struct HobbyListBuckets
{
    // The non-empty stage buckets, in the hobby subsystem's own form.
    Json buckets = Json::array();
    int totalModels = 0;
};

// The hobby subsystem's summary of one list; registered by that subsystem.
class HobbyListExport
{
public:
    virtual ~HobbyListExport() = default;
    [[nodiscard]] virtual HobbyListBuckets aggregateListHobbyBuckets(const ArmyList &list,
                                                                     HobbyCollectionService &service) = 0;
    virtual void showListHobbyExportDialog(QWidget *context, ArmyListPtr list,
                                           const HobbyListBuckets &buckets) = 0;
};

} // namespace kestrine
