#pragma once

#include "editor/hobby_collection_service.h"

namespace kestrine::test {

// A hobby store with nothing in it; fakes override what their test watches.
class QuietHobby : public HobbyCollectionService
{
public:
    void backfillHobbyPointsFromList(const ArmyList &) override {}
    std::optional<QStringList> knownUnitIds(const ArmyList &) override { return std::nullopt; }
    void updateStaleUnits(const QString &, const QString &, const QStringList &) override {}
    HobbyUnitTotals unallocatedStageTotals(const ArmyList &) override { return {}; }
    QList<HobbyStage> activeStages() override { return {}; }
    Rx<int> &changeCount() override { return _changes; }

private:
    Rx<int> _changes{0};
};

} // namespace kestrine::test
