#pragma once

#include "calculator/list_defaults_request.h"

#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class ArmyList;
class HeadlessRulesHost;

// Builds the one-unit roster of a reference unit from the installed game data the way the list
// builder would, under a rules host of its own thread. One per worker thread; one request at a
// time. Game data, catalogue and rules-engine failures propagate.
class MathhammerListDefaultsBuilder final
{
public:
    MathhammerListDefaultsBuilder();
    ~MathhammerListDefaultsBuilder();

    QCoro::Task<std::optional<ListDefaultsResult>> build(ListDefaultsRequest request);

    // Catalogue names that can hold units of the factions, best first.
    [[nodiscard]] static QStringList candidateCatalogues(const QStringList &catalogueNames, const QStringList &factions);
    [[nodiscard]] static QString nameKey(const QString &text);
    // The models of the tree: every selection of type "model", the given one included.
    [[nodiscard]] static qint64 modelCount(const Selection &selection);

    // Raises one "min" constraint that governs the entry's models by the shortfall in place and
    // gives the step that puts the original constraint back; none when no constraint has room.
    [[nodiscard]] static std::function<void()> raiseModelRange(HeadlessRulesHost &host, const SelectionEntry &entry,
                                                               qint64 shortfall);

private:
    [[nodiscard]] Shared<SelectionEntry> findEntry(const ListDefaultsRequest &request) const;
    QCoro::Task<std::optional<ListDefaultsResult>> buildUnit(std::shared_ptr<ArmyList> roster,
                                                             Shared<SelectionEntry> entry, ListDefaultsRequest request);

    std::unique_ptr<HeadlessRulesHost> _host;
    std::optional<QString> _loadedSystem;
    std::optional<QString> _loadedCatalogue;
};

} // namespace kestrine
