/*
 * Turns the option tree below one entry into a flat list of candidates, each tagged with the group
 * path it sits in, the link it came through, the nearest stated group limits and the outermost
 * single-pick group. A Collector walks groups depth first, resolving links through the rules host
 * and recursing into nested groups. A set of group ids on the current path stops a group from
 * being walked inside itself. Paths and limits flow down from each group to everything collected
 * beneath it.
 */
#include "rules/picks/entry_candidate_finder.h"

#include "rules/engine/list_helpers.h"
#include "rules/engine/resolve_profiles.h"
#include "rules/engine/rules_host.h"

#include <QSet>

namespace kestrine {

using detail::orEmpty;

namespace {

// Only the first constraint of the given type scoped to "parent" counts; later ones are ignored. A
// negative value such as -1 means no limit and gives nullopt, as does having no such constraint.
std::optional<qint64> ownLimit(const SelectionEntryGroup &group, const char16_t *type)
{
    for (const auto &constraint : orEmpty(group.constraints)) {
        if (constraint->type != QStringView(type) || constraint->scope != u"parent")
            continue;
        if (constraint->value < 0)
            return std::nullopt;
        return constraint->value;
    }
    return std::nullopt;
}

class Collector final
{
public:
    explicit Collector(RulesHost &host)
        : _host(host),
          _sources{&host.sharedProfiles, host.sharedSelectionEntries.get(), &host.sharedInfoGroups, &host.sharedRules}
    {
    }

    void collectGroup(const SelectionEntryGroup &group, const QString &path, std::optional<qint64> max,
                      std::optional<qint64> min, const QString &prefix)
    {
        // A group reached again below itself (a shared group linking to itself) adds nothing more.
        if (_groupPath.contains(group.id))
            return;
        _groupPath.insert(group.id);
        for (const auto &entry : group.selectionEntries)
            result.push_back({entry, path, {}, max, min, prefix});
        for (const auto &link : orEmpty(group.entryLinks))
            collectLink(*link, path, max, min, prefix);
        for (const auto &nested : orEmpty(group.selectionEntryGroups))
            collectNested(*nested, path, max, min, prefix);
        // The id is dropped on the way out, so the same group reached again through a sibling
        // branch is still collected.
        _groupPath.remove(group.id);
    }

    void collectNested(const SelectionEntryGroup &group, const QString &path, std::optional<qint64> max,
                       std::optional<qint64> min, const QString &prefix)
    {
        // A group without an id leaves the path as it was. With path "A" and group "B", inner
        // becomes "A::B" and B's own limits replace the inherited ones. An outer exclusive prefix
        // is kept; otherwise "A::B" becomes the prefix only when B's own max is 1.
        QString inner = path;
        if (!group.id.isEmpty())
            inner = path.isEmpty() ? group.id : path + u"::"_qs + group.id;
        const auto ownMax = ownLimit(group, u"max");
        const auto ownMin = ownLimit(group, u"min");
        const QString innerPrefix = !prefix.isEmpty() ? prefix : (ownMax == 1 ? inner : QString());
        collectGroup(group, inner, ownMax ? ownMax : max, ownMin ? ownMin : min, innerPrefix);
    }

    void collectLink(const EntryLink &link, const QString &path, std::optional<qint64> max = std::nullopt,
                     std::optional<qint64> min = std::nullopt, const QString &prefix = {})
    {
        try {
            const EntryOrGroup resolved = _host.getSelectionEntryFromEntryLink(link, true);
            // A resolved entry is recorded with the link id, while a resolved group is walked as a
            // nested group, so its id extends the path.
            if (const auto *entry = std::get_if<Shared<SelectionEntry>>(&resolved); entry && *entry) {
                result.push_back({resolveProfiles(**entry, _sources), path, link.id, max, min, prefix});
            } else if (const auto *group = std::get_if<Shared<SelectionEntryGroup>>(&resolved); group && *group) {
                collectNested(*resolveProfiles(**group, _sources), path, max, min, prefix);
            }
        } catch (const std::exception &) {
            // An unresolvable link contributes nothing; the candidates found so far stay.
        }
    }

    std::vector<EntryCandidate> result;

private:
    RulesHost &_host;
    SharedInfoSources _sources;
    QSet<QString> _groupPath;
};

} // namespace

QString EntryCandidate::toString() const
{
    return entry->name + u" (group: "_qs + group + u", link: "_qs + link + u")"_qs;
}

std::vector<EntryCandidate> EntryCandidateFinder::childCandidates(const SelectionEntry &entry)
{
    Collector collector(rulesHost());
    for (const auto &child : orEmpty(entry.selectionEntries))
        collector.result.push_back({child, {}, {}, std::nullopt, std::nullopt, {}});
    for (const auto &group : orEmpty(entry.selectionEntryGroups)) {
        const auto max = ownLimit(*group, u"max");
        // Top-level groups start the path at their own id and pass their own limits. Links written
        // directly on the entry get no group, no limits and no prefix.
        collector.collectGroup(*group, group->id, max, ownLimit(*group, u"min"), max == 1 ? group->id : QString());
    }
    for (const auto &link : orEmpty(entry.entryLinks))
        collector.collectLink(*link, {});
    return std::move(collector.result);
}

} // namespace kestrine
