/*
 * Applies modifiers that change profile fields across a roster's selection tree, with its
 * bookkeeping held per thread for one pass. handleProfileModifier normalises the affects text,
 * reads the profile type from it, resolves the scope to a target selection, gathers matching
 * profiles there or below, and changes each one through applyKeyed, which lets one modifier change
 * one profile once per pass. When an upgrade covers only part of a selection, that selection is
 * split into a modified copy and an untouched copy, and later modifiers of the pass go to the
 * modified one. clearAppliedModifiers starts a new pass.
 */
#include "rules/engine/profile_modifier_service.h"

#include "rules/attachments/leader_association_service.h"
#include "rules/engine/path_segments.h"
#include "rules/engine/roster_access.h"
#include "rules/engine/rules_host.h"
#include "rules/engine/rules_logging.h"

#include <QRegularExpression>

namespace kestrine {

namespace {

// The bookkeeping of one pass on this thread.
struct PassState
{
    // Holds the keys built by applyKeyed; a key already present means that modifier has changed
    // that profile in this pass.
    QSet<QString> appliedModifiers;
    // Maps the id of each selection split by an upgrade to the copy that carries the upgrade.
    QHash<QString, SelectionPtr> splitSelections;
    // Affects texts already warned about; clearAppliedModifiers keeps them, so each one is logged
    // once per thread.
    QSet<QString> unknownAffectsPatterns;
};

PassState &state()
{
    thread_local PassState instance;
    return instance;
}

const QString profilesMarker = QStringLiteral(".profiles.");

QString pathPart(const QString &affects)
{
    const qsizetype marker = affects.indexOf(profilesMarker);
    return marker < 0 ? affects : affects.left(marker);
}

bool isRecursive(const QString &affects)
{
    return affects.contains(u".recursive.");
}

QString categoryEntryId(const QString &affects)
{
    const qsizetype at = affects.indexOf(u".recursive.");
    if (at < 0)
        return {};
    // 11 is the length of ".recursive."; "self.recursive.a-b.profiles.Unit" gives "a-b". An empty
    // result means no filter.
    const QString rest = affects.mid(at + 11);
    const qsizetype marker = rest.indexOf(profilesMarker);
    return marker <= 0 ? QString() : rest.left(marker);
}

// "a-b.profiles.Weapon" gives "a-b", while "a-b.c.profiles.Weapon" gives empty because its path
// holds a dot.
QString entryIdPrefix(const QString &affects)
{
    if (affects.startsWith(u"profiles.") || affects.startsWith(u"self.") || isRecursive(affects)
        || !affects.contains(profilesMarker))
        return {};
    const QString path = pathPart(affects);
    return path.contains(u'-') && !path.contains(u'.') ? path : QString();
}

// "self.entries.a-b.profiles.Weapon" gives "a-b": the segment after the last "entries", but only
// when it holds a hyphen.
QString entriesFilterId(const QString &affects)
{
    if (isRecursive(affects) || !affects.contains(profilesMarker))
        return {};
    const QStringList segments = pathPart(affects).split(u'.');
    const qsizetype last = segments.lastIndexOf(u"entries"_qs);
    if (last < 0 || last + 1 >= segments.size() || !segments[last + 1].contains(u'-'))
        return {};
    return segments[last + 1];
}

bool targetsChildEntries(const QString &affects)
{
    return pathPart(affects).split(u'.').contains(u"entries"_qs);
}

// Matches on the last "::" segment of the entry id or on the entry id of any category.
bool matchesFilter(const Selection &selection, const QString &id)
{
    if (pathLastSegment(selection.entryId) == id)
        return true;
    const auto &categories = roster::categories(selection);
    return std::any_of(categories.begin(), categories.end(), [&id](const Category &c) { return c.entryId == id; });
}

struct Match
{
    Selection *holder;
    Profile *profile;
};

// Each selection's profiles come before its children's; the filter only gates this selection's own
// profiles, and every child is still visited.
void collectRecursive(Selection &selection, const QString &type, const QString &filter, std::vector<Match> &out)
{
    if (filter.isEmpty() || matchesFilter(selection, filter)) {
        for (const auto &profile : selection.profiles ? *selection.profiles : ProfileList()) {
            if (profile->typeName == type)
                out.push_back({&selection, profile.get()});
        }
    }
    for (const auto &child : roster::children(selection))
        collectRecursive(*child, type, filter, out);
}

void collectOwn(Selection &selection, const QString &type, std::vector<Match> &out)
{
    for (const auto &profile : selection.profiles ? *selection.profiles : ProfileList()) {
        if (profile->typeName == type)
            out.push_back({&selection, profile.get()});
    }
}

// Two modifiers with equal type, field, value and affects share a key, so only the first of them
// changes a given profile.
void applyKeyed(const Match &match, const Modifier &modifier, const Selection &topLevelSelection)
{
    const QString key = topLevelSelection.id + u'_' + match.holder->id + u'_' + match.profile->id + u'_'
        + modifier.type + u'_' + modifier.field + u'_' + modifier.value + u'_' + modifier.affects.value_or(QString());
    if (state().appliedModifiers.contains(key))
        return;
    state().appliedModifiers.insert(key);
    ProfileModifierService::applyToProfile(*match.profile, modifier);
}

// Tests the source first, then up to nine ancestors. It stops at a null parent, an empty-id parent
// or a selection that is its own parent, and returns null when nothing is accepted.
const Selection *climbTo(const Selection &source, const ProfileModifierService::ParentLookup &parentLookup,
                         const std::vector<const Selection *> &firstForce, const Selection &top,
                         const std::function<bool(const Selection &)> &accept)
{
    const Selection *current = &source;
    for (int examined = 0; examined < 10 && current && !current->id.isEmpty(); ++examined) {
        if (accept(*current))
            return current;
        const Selection *parent = parentLookup(*current, firstForce, top);
        if (!parent || parent->id.isEmpty() || parent == current)
            break;
        current = parent;
    }
    return nullptr;
}

// Pre-order search, which can return root itself.
Selection *findInTree(Selection &root, const std::function<bool(const Selection &)> &accept)
{
    if (accept(root))
        return &root;
    for (const auto &child : roster::children(root)) {
        if (Selection *found = findInTree(*child, accept))
            return found;
    }
    return nullptr;
}

// Removes, at every depth, the children that have the source's entry id and group id.
void removeMatchingDescendants(Selection &selection, const Selection &source)
{
    if (!selection.selections)
        return;
    std::erase_if(*selection.selections, [&source](const SelectionPtr &child) {
        return child->entryId == source.entryId && child->entryGroupId == source.entryGroupId;
    });
    for (const auto &child : *selection.selections)
        removeMatchingDescendants(*child, source);
}

} // namespace

// Ends a pass; the affects patterns already warned about are kept.
void ProfileModifierService::clearAppliedModifiers()
{
    state().appliedModifiers.clear();
    state().splitSelections.clear();
}

// "profiles.Weapon" and "self.profiles.Weapon" both give "Weapon"; when there are two markers,
// only the text between them counts.
QString ProfileModifierService::profileTypeOf(const QString &affects)
{
    if (affects.startsWith(u"profiles."))
        return affects.mid(9);
    const qsizetype first = affects.indexOf(profilesMarker);
    if (first >= 0) {
        const qsizetype start = first + profilesMarker.size();
        const qsizetype second = affects.indexOf(profilesMarker, start);
        return second < 0 ? affects.mid(start) : affects.mid(start, second - start);
    }
    // handleProfileModifier logs its own warning on this empty result as well.
    qCWarning(lcRules).noquote() << u"ProfileModifierService: Could not extract profile type from affects: "_qs + affects;
    return {};
}

// An explicit roster scope wins; any other non-empty scope except "force" rules it out; otherwise
// ".forces." in the affects decides.
bool ProfileModifierService::isRosterScoped(const Modifier &modifier)
{
    if (!modifier.affects)
        return false;
    if (modifier.scope == u"roster")
        return true;
    if (modifier.scope && !modifier.scope->isEmpty() && *modifier.scope != u"force")
        return false;
    return modifier.affects->contains(u".forces.");
}

// Reads the type after the last ".profiles.", not the first as profileTypeOf does. An unreadable
// text counts as affecting the profile, with one warning per thread.
bool ProfileModifierService::doesModifierAffectProfile(const Modifier &modifier, const Profile &profile)
{
    if (!modifier.affects)
        return true;
    const QString &affects = *modifier.affects;
    if (affects.startsWith(u"profiles."))
        return affects.mid(9) == profile.typeName;
    const qsizetype last = affects.lastIndexOf(profilesMarker);
    if (last >= 0 && last + profilesMarker.size() < affects.size())
        return affects.mid(last + profilesMarker.size()) == profile.typeName;
    if (!state().unknownAffectsPatterns.contains(affects)) {
        state().unknownAffectsPatterns.insert(affects);
        qCWarning(lcRules).noquote() << u"ProfileModifierService: Unknown affects pattern: "_qs + affects;
    }
    return true;
}

void ProfileModifierService::handleProfileModifier(Selection &sourceSelection, const Modifier &given,
                                                   const ForceList &forces, const ParentLookup &parentLookup,
                                                   Selection &topLevelSelection)
{
    if (!given.affects)
        return;
    Modifier modifier = given;
    // The normalised text also goes into every key that applyKeyed builds.
    modifier.affects = LeaderAssociationService::normalizeAssociationAffects(*given.affects);
    const QString &affects = *modifier.affects;
    const QString type = profileTypeOf(affects);
    if (type.isEmpty()) {
        qCWarning(lcRules).noquote() << u"ProfileModifierService: Could not extract profile type from "_qs + affects;
        return;
    }
    // The parent lookup is handed the first force's selections, or an empty list when there is no
    // force.
    const std::vector<const Selection *> firstForce =
        forces.empty() ? std::vector<const Selection *>() : roster::pointers(forces.front()->selections);
    // Finds the lookup's result by address in the top-level tree to get a changeable pointer; a
    // node outside that tree gives null.
    const auto mutableOf = [&](const Selection *found) -> Selection * {
        // Parents are nodes of the roster tree below the top-level selection or the force.
        if (found == &topLevelSelection)
            return &topLevelSelection;
        return findInTree(topLevelSelection, [found](const Selection &s) { return &s == found; });
    };
    const QString scope = modifier.scope.value_or(QString());
    // Matches four hyphen-joined groups of one to four lowercase hex digits; such a scope names an
    // entry to climb to.
    static const QRegularExpression idPattern(QStringLiteral("^[0-9a-f]{1,4}(-[0-9a-f]{1,4}){3}$"));
    Selection *target = &sourceSelection;
    // With no force, or with a parent that the lookup cannot give or that lies outside the
    // top-level tree, the source stays the target.
    if (scope == u"upgrade" || scope == u"parent") {
        if (!forces.empty()) {
            const Selection *parent = parentLookup(sourceSelection, firstForce, topLevelSelection);
            if (parent && !parent->id.isEmpty())
                if (Selection *found = mutableOf(parent))
                    target = found;
        }
    } else if (scope == u"model") {
        // Takes the nearest model, the source included, or else the top-level selection.
        const Selection *model = climbTo(sourceSelection, parentLookup, firstForce, topLevelSelection,
                                         [](const Selection &s) { return roster::isModel(s); });
        Selection *found = model ? mutableOf(model) : nullptr;
        if (!found)
            qCDebug(lcRules) << "ProfileModifierService: Could not find model selection for scope=model, falling back "
                                "to topLevelSelection";
        target = found ? found : &topLevelSelection;
    } else if (scope == u"model-or-unit" || scope == u"root-entry") {
        target = &topLevelSelection;
    } else if (idPattern.match(scope).hasMatch()) {
        // Tries ancestors first, then anywhere in the top-level tree, then the source itself.
        const auto endsWithId = [&scope](const Selection &s) { return pathLastSegment(s.entryId) == scope; };
        const Selection *ancestor = climbTo(sourceSelection, parentLookup, firstForce, topLevelSelection, endsWithId);
        Selection *found = ancestor ? mutableOf(ancestor) : nullptr;
        if (!found)
            found = findInTree(topLevelSelection, endsWithId);
        if (!found)
            qCDebug(lcRules).noquote() << u"ProfileModifierService: Could not resolve id scope "_qs + scope
                    + QStringLiteral(" from ") + sourceSelection.name;
        target = found ? found : &sourceSelection;
    }
    // A target split earlier in this pass is swapped for its modified copy, so later modifiers
    // reach the members that took the upgrade.
    if (const SelectionPtr split = state().splitSelections.value(target->id))
        target = split.get();

    std::vector<Match> matches;
    bool fromDescendants = false;
    // fromDescendants records that at least one match lies below the target.
    if (isRecursive(affects)) {
        collectRecursive(*target, type, categoryEntryId(affects), matches);
        fromDescendants = std::any_of(matches.begin(), matches.end(), [target](const Match &m) { return m.holder != target; });
    } else if (const QString prefix = entryIdPrefix(affects); !prefix.isEmpty()) {
        for (const auto &child : roster::children(*target)) {
            if (matchesFilter(*child, prefix))
                collectOwn(*child, type, matches);
        }
        if (matches.empty() && matchesFilter(*target, prefix))
            collectOwn(*target, type, matches);
        if (matches.empty())
            collectOwn(*target, type, matches);
    } else {
        // Direct children are searched only when the target gave nothing and the path names
        // "entries".
        const QString filter = entriesFilterId(affects);
        if (filter.isEmpty() || matchesFilter(*target, filter))
            collectOwn(*target, type, matches);
        if (matches.empty() && targetsChildEntries(affects)) {
            for (const auto &child : roster::children(*target)) {
                if (filter.isEmpty() || matchesFilter(*child, filter))
                    collectOwn(*child, type, matches);
            }
            fromDescendants = !matches.empty();
        }
    }

    if ((scope == u"upgrade" || scope == u"parent") && !fromDescendants) {
        const qint64 k = sourceSelection.number;
        const qint64 n = target->number;
        const auto m = qint64(matches.size());
        // Only some members, k of n, took the upgrade. A source of 2 on a target of 5 splits the
        // target into a modified copy of 2 and an untouched copy of 3, and only the first match
        // carries over.
        if (k > 0 && k < n && m > 0) {
            matches.resize(1);
            Selection *container = &topLevelSelection;
            if (!forces.empty()) {
                const Selection *parent = parentLookup(*target, firstForce, topLevelSelection);
                if (parent && !parent->id.isEmpty() && parent != target)
                    if (Selection *found = mutableOf(parent))
                        container = found;
            }
            // If the target is not a direct child of that container, nothing splits, and the one
            // kept match is applied below to the whole target.
            if (container->selections) {
                auto &children = *container->selections;
                const auto at = std::find_if(children.begin(), children.end(),
                                             [target](const SelectionPtr &c) { return c->id == target->id; });
                if (at != children.end()) {
                    SelectionPtr modified = target->clone();
                    SelectionPtr rest = target->clone();
                    modified->number = k;
                    rest->number = n - k;
                    // The untouched copy loses every selection made from the source's entry, so
                    // the upgrade stays with the modified members.
                    removeMatchingDescendants(*rest, sourceSelection);
                    const QString oldId = target->id;
                    const Profile &matched = *matches.front().profile;
                    const auto pos = at - children.begin();
                    children[pos] = modified;
                    children.insert(children.begin() + pos + 1, rest);
                    // Keyed by the id from before the split, which the redirect check above looks
                    // up.
                    state().splitSelections.insert(oldId, modified);
                    Profile *profile = nullptr;
                    // The matched profile is found again in the copy by its type id and type name.
                    for (const auto &candidate : modified->profiles ? *modified->profiles : ProfileList()) {
                        if (candidate->typeId == matched.typeId && candidate->typeName == matched.typeName) {
                            profile = candidate.get();
                            break;
                        }
                    }
                    if (profile)
                        applyKeyed({modified.get(), profile}, modifier, topLevelSelection);
                    return;
                }
            }
        } else if (k > 0 && k < m) {
            // Here k is at least n: a source of 2 on a target of 1 with three matches changes only
            // the first two.
            matches.resize(std::size_t(k));
        }
    }
    for (const Match &match : matches)
        applyKeyed(match, modifier, topLevelSelection);
}

void ProfileModifierService::applyProfileLocalModifiersToSelection(const ModifierTest &evaluateModifier,
                                                                   const RepeatCount &evaluateRepeat,
                                                                   const Profile &profile, Selection &selection,
                                                                   const Selection &topLevelSelection)
{
    // Changes go to the selection's profile that has the given profile's id; an empty id or no
    // such profile changes nothing.
    const auto own = [&]() -> Profile * {
        if (profile.id.isEmpty() || !selection.profiles)
            return nullptr;
        for (const auto &candidate : *selection.profiles) {
            if (candidate->id == profile.id)
                return candidate.get();
        }
        return nullptr;
    };
    for (const auto &modifier : profile.modifiers) {
        if (modifier->affects && !doesModifierAffectProfile(*modifier, profile))
            continue;
        // Applied count times when the modifier repeats, or else once if its test passes; neither
        // path uses applyKeyed.
        if (modifier->repeats && !modifier->repeats->empty()) {
            const int times = evaluateRepeat(*modifier, selection, topLevelSelection);
            Profile *target = times > 0 ? own() : nullptr;
            for (int i = 0; target && i < times; ++i)
                applyToProfile(*target, *modifier);
        } else if (evaluateModifier(*modifier, selection, topLevelSelection)) {
            if (Profile *target = own())
                applyToProfile(*target, *modifier);
        }
    }
}

void ProfileModifierService::applyProfileLocalModifiersForDisplay(const SelectionEntry &entry,
                                                                  const Selection &parentSelection, Profile &profile,
                                                                  const Selection &topLevelSelection)
{
    RulesHost &host = rulesHost();
    // Each passing modifier changes the given profile itself, with no per-pass key.
    const SharedList<Modifier> modifiers = profile.modifiers;
    for (const auto &modifier : modifiers) {
        if (modifier->affects && !doesModifierAffectProfile(*modifier, profile))
            continue;
        if (modifier->repeats && !modifier->repeats->empty()) {
            const int times = host.evaluateRepeat(*modifier, &entry, parentSelection, &topLevelSelection);
            for (int i = 0; i < times; ++i)
                applyToProfile(profile, *modifier);
        } else if (host.evaluateModifier(*modifier, &entry, topLevelSelection)) {
            applyToProfile(profile, *modifier);
        }
    }
}

// Gathers over root and all its descendants, filtering by category only for recursive texts, and
// reports whether anything matched.
bool ProfileModifierService::treeHasMatchingProfiles(Selection &root, const Modifier &modifier)
{
    if (!modifier.affects)
        return false;
    const QString affects = LeaderAssociationService::normalizeAssociationAffects(*modifier.affects);
    const QString type = profileTypeOf(affects);
    if (type.isEmpty())
        return false;
    std::vector<Match> matches;
    collectRecursive(root, type, categoryEntryId(affects), matches);
    return !matches.empty();
}

// The third argument is unused; root's id serves as the top-level id in each key.
int ProfileModifierService::applyRosterScopedModifierToTree(Selection &root, const Modifier &given,
                                                            const Selection &)
{
    if (!given.affects)
        return 0;
    Modifier modifier = given;
    modifier.affects = LeaderAssociationService::normalizeAssociationAffects(*given.affects);
    const QString type = profileTypeOf(*modifier.affects);
    if (type.isEmpty())
        return 0;
    std::vector<Match> matches;
    collectRecursive(root, type, categoryEntryId(*modifier.affects), matches);
    for (const Match &match : matches)
        applyKeyed(match, modifier, root);
    // Counts every match, including those that applyKeyed skipped as already applied.
    return int(matches.size());
}

} // namespace kestrine
