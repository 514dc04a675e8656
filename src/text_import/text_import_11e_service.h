#pragma once

#include "text_import/import_recipe.h"
#include "text_import/unit_plan.h"

#include "gamedata/game_system.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class RosterReplayEngine;
class RulesHost;

// The one entry point of the list text import: parses a list text and replays it onto a new,
// unsaved list of the installed 11th-edition system through the installed rules host, as a
// reader of installed game data. The host's edited state is the same afterwards as before, also
// when the import fails. Fails with FormatError or StateError carrying the message to show.
class TextImport11eService
{
public:
    static inline const QString gameSystemId = QStringLiteral("wh40k-11e_main");

    explicit TextImport11eService(UnitActionPlanner planner = {});
    virtual ~TextImport11eService();

    QCoro::Task<ImportResult> importText(QString text);
    QCoro::Task<ImportResult> importRecipe(ImportRecipe recipe);

    [[nodiscard]] static Shared<ForceEntry> resolveForceEntry(const SharedList<ForceEntry> &forceEntries);
    // The faction part of a catalogue name: the text after the last " - ", trimmed.
    [[nodiscard]] static QString factionPartOf(const QString &name);

    // The catalogue that the text's hints name, by fuzzy name and then by shared words.
    [[nodiscard]] static std::optional<QString> resolveCatalogueName(const QStringList &hints,
                                                                     const QStringList &catalogueNames);
    // The faction whose installed files declare the detachment, refined by the unit names.
    static QCoro::Task<std::optional<QString>> catalogueFieldingDetachments(RulesHost &host, QString detachment,
                                                                            QString excluded, QStringList unitNames);
    [[nodiscard]] static QStringList tokenListOf(const QString &text);

private:
    [[nodiscard]] std::function<QCoro::Task<ImportResult>()> importBody(std::shared_ptr<const ImportRecipe> recipe);
    QCoro::Task<ImportResult> importRecipeInner(std::shared_ptr<const ImportRecipe> recipe);
    QCoro::Task<ImportResult> replay(RulesHost &host, std::shared_ptr<const ImportRecipe> recipe,
                                     std::vector<ImportWarning> warnings, QString catalogue, bool fromScan);
    QCoro::Task<std::unique_ptr<RosterReplayEngine>> replayHeader(RulesHost &host, Shared<GameSystem> gameSystem,
                                                                  std::shared_ptr<const ImportRecipe> recipe,
                                                                  QString catalogue);

    UnitActionPlanner _planner;
};

} // namespace kestrine
