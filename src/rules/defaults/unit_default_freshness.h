#pragma once

#include "gamedata/catalogue.h"
#include "gamedata/ordered_map.h"
#include "gamedata/selection_entry.h"

#include "foundation/json.h"

#include <QSet>
#include <QString>

#include <functional>

namespace kestrine {

// Catalogue id to integer revision.
using DataRevisions = OrderedMap<qint64>;

// What the loaded data offers for a unit entry.
struct UnitOptions final
{
    // Lower-case hexadecimal SHA-1 of the entry's option text.
    QString dataFingerprint;
    // Every entry, group, link and link-target id met while writing the option text.
    QSet<QString> offeredIds;
};

enum class UnitDefaultVerdict { current, unstamped, stale, dataBehind };

// "UnitDefaultVerdict.<value>".
[[nodiscard]] QString toString(UnitDefaultVerdict verdict);

// Judges a saved unit default against the loaded data.
class UnitDefaultFreshness final
{
public:
    UnitDefaultFreshness() = delete;

    using ResolveEntry = std::function<Shared<SelectionEntry>(const QString &targetId)>;

    // The catalogues whose revision is a decimal integer; a later id overwrites an earlier one.
    [[nodiscard]] static DataRevisions revisionsOf(const SharedList<Catalogue> &catalogues);
    // The fingerprint covers ids, names, types, hidden flags, default picks, constraints and the
    // order of children; each link target is expanded once, inside its first link.
    [[nodiscard]] static UnitOptions optionsOf(const SelectionEntry &entry, const ResolveEntry &resolve,
                                               const SharedList<SelectionEntryGroup> &sharedGroups);
    [[nodiscard]] static UnitDefaultVerdict check(const Json &record, const UnitOptions &options,
                                                  const DataRevisions &loadedRevisions);

private:
    static bool _isOlder(const DataRevisions &loaded, const Json &saved);
    static bool _picksOffered(const Json &saved, const QSet<QString> &offeredIds);
};

} // namespace kestrine
