#pragma once

#include "rules/engine/rules_host.h"
#include "rules/rules_host_services.h"

#include "foundation/json.h"
#include "foundation/value_cell.h"

#include <QHash>

#include <memory>

namespace kestrine {

// A rules host without any user interface over plain value cells; installs itself as the host of
// the thread that makes it, so a worker can load data and evaluate lists beside the UI thread.
class HeadlessRulesHost final : public RulesHost
{
public:
    using Services = RulesHostServices;

    // Absent services get the defaults of RulesHostServices::fillDefaults.
    explicit HeadlessRulesHost(Services services = {});
    ~HeadlessRulesHost() override;

    ValueCell<Shared<GameSystem>> &gameSystem() override { return _gameSystem; }
    ValueCell<Shared<Catalogue>> &catalogue() override { return _catalogue; }
    ValueCell<LibraryList> &libraries() override { return _libraries; }
    ValueCell<std::shared_ptr<ArmyList>> &armyList() override { return _armyList; }
    ValueCell<std::shared_ptr<Selection>> &selectedSelection() override { return _selectedSelection; }
    AttachmentServices &attachments() override { return *_services.attachments; }
    ConstraintsService &constraintsService() override { return *_services.constraints; }
    CatalogueService &catalogueService() override { return *_services.catalogue; }
    UnitSizeServices &unitSizeServices() override { return *_services.unitSizes; }

    QCoro::Task<> loadCatalogue(QString gameSystemDirectory, QString catalogueName) override;
    QCoro::Task<> loadCatalogues(QString gameSystemDirectory) override;
    QCoro::Task<> loadGameSystem(QString gameSystemDirectory) override;
    [[nodiscard]] int calculateSelectionCost(const Selection &selection) override;
    QCoro::Task<QStringList> getDispositionsForDetachmentName(QString detachmentName) override;
    [[nodiscard]] QStringList catalogueNameList() const override { return catalogueNames; }
    QCoro::Task<bool> applyUnitDefaultConfig(Shared<SelectionEntry> entry,
                                             std::shared_ptr<Selection> selection) override;
    // Resets options.topLevelSelection and repopulates its size defaults; runs no list update.
    void updateSelectedSelection(Selection &selection, const SelectionUpdateOptions &options = {}) override;
    // Runs the update passes with hidden reassessment; the index is always rebuilt when the data
    // changed and nothing is saved.
    void updateArmyList(const std::shared_ptr<ArmyList> &list, const ArmyListUpdateOptions &options = {}) override;

    QStringList catalogueNames;
    QHash<QString, Json> unitDefaults;
    bool savedDefaultApplied = false;

private:
    Services _services;
    PlainValueCell<Shared<GameSystem>> _gameSystem;
    PlainValueCell<Shared<Catalogue>> _catalogue;
    PlainValueCell<LibraryList> _libraries;
    PlainValueCell<std::shared_ptr<ArmyList>> _armyList;
    PlainValueCell<std::shared_ptr<Selection>> _selectedSelection;
};

} // namespace kestrine
