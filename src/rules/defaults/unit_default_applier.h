#pragma once

#include "rules/defaults/unit_default_freshness.h"

#include "gamedata/selection.h"
#include "gamedata/selection_entry.h"

#include "foundation/json.h"

#include <QHash>
#include <QString>

#include <optional>

namespace kestrine {

class RulesHost;

// Saved per-unit default configurations: the record of a unit, its key, and its replay onto a
// freshly added unit selection through a rules host.
class UnitDefaultApplier final
{
public:
    explicit UnitDefaultApplier(RulesHost &host);

    // "<game-system name>::<catalogue>::<entry id>".
    [[nodiscard]] static QString storageKey(const QString &gameSystemName, const QString &catalogue,
                                            const QString &entryId);
    // The unstamped record of a unit, in this key order: "childSelections" (its tree of picks),
    // "number" (when not 1) and "notes" (when any).
    [[nodiscard]] static Json recordOf(const Selection &unit);
    // Writes "dataFingerprint" and "dataRevisions" into the record.
    static void stamp(Json &record, const UnitOptions &options, const DataRevisions &revisions);

    // The current catalogue's revision followed by its libraries'.
    [[nodiscard]] DataRevisions loadedDataRevisions() const;
    // The options of the shared entry with that id, else of the fallback; absent when neither.
    [[nodiscard]] std::optional<UnitOptions> optionsOf(const QString &entryId,
                                                       const Shared<SelectionEntry> &fallback = nullptr) const;
    // Replays the record onto a fresh unit selection of the entry. The whole record is checked
    // first: a wrongly typed value throws FormatError and changes nothing.
    void apply(const Shared<SelectionEntry> &entry, Selection &selection, const Json &record);

private:
    void _applySavedChildSelections(const Shared<SelectionEntry> &parentEntry, Selection &parent,
                                    const Json &children, Selection &unit, bool skipDefaults);
    [[nodiscard]] Shared<SelectionEntry> _resolveChildEntry(const SelectionEntry &parentEntry, const QString &id);
    [[nodiscard]] static QString _localGroupIdForAdd(const QString &savedGroupId,
                                                     const std::optional<QString> &parentGroupId);
    [[nodiscard]] static SelectionPtr _findJustAddedChild(const Selection &parent, std::size_t countBefore,
                                                          const QString &entryId);
    [[nodiscard]] static bool _anyChildHasNestedConfig(const Json &children);
    static void _checkTypes(const Json &record);

    RulesHost &_host;
};

// Applies the record stored for the entry under the key of the host's list, when its verdict is
// current or unstamped; never changes the records. False when nothing was applied, also when the
// record is malformed.
[[nodiscard]] bool applySavedUnitDefault(RulesHost &host, const QHash<QString, Json> &records,
                                         const Shared<SelectionEntry> &entry, Selection &selection);

} // namespace kestrine
