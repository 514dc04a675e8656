/*
 * Builds resolved copies of selection entries and entry groups in which profiles and rules reached
 * through info links and nested info groups are merged into the entry's own lists. Info links are
 * matched by target id against the shared sources, and a missing target becomes a placeholder
 * named after the link. Hidden state is tested through the installed rules host, which also
 * flattens each kept profile's modifiers. Rules are deduplicated by name and profiles by id, the
 * entry's own items taking precedence over linked ones. Child entries and nested groups are
 * resolved recursively.
 */
#include "rules/engine/resolve_profiles.h"

#include "rules/engine/attachment_marker.h"
#include "rules/engine/rules_host.h"

namespace kestrine {

namespace {

template <typename T> const T *firstWithId(const SharedList<T> *list, const QString &id)
{
    if (!list)
        return nullptr;
    for (const auto &item : *list) {
        if (item->id == id)
            return item.get();
    }
    return nullptr;
}

// Returns the shared pointer to the first item whose id matches, so the result can be stored in
// the resolved lists; a null list or no match gives null.
template <typename T> Shared<T> firstSharedWithId(const SharedList<T> *list, const QString &id)
{
    if (!list)
        return nullptr;
    for (const auto &item : *list) {
        if (item->id == id)
            return item;
    }
    return nullptr;
}

// A rule link resolves to the shared rule with the link's target id, or to a placeholder carrying
// the link's id, name and hidden flag with "..." as its text. A hidden link, or one with
// modifiers, yields a copy in which hidden is OR'ed with the link's flag and the link's modifiers
// follow the rule's own.
Shared<Rule> linkedRule(const InfoLink &link, const SharedInfoSources &sources)
{
    Shared<Rule> rule = firstSharedWithId(sources.rules, link.targetId);
    if (!rule)
        rule = std::make_shared<Rule>(link.id, link.name, QStringLiteral("..."), link.hidden);
    if (link.hidden || !link.modifiers.empty()) {
        rule = copyWith(*rule, [&link](Rule &copy) {
            copy.hidden = link.hidden || copy.hidden;
            copy.modifiers.insert(copy.modifiers.end(), link.modifiers.begin(),
                                  link.modifiers.end());
        });
    }
    // Only the first unconditional append-to-name modifier is applied, and the loop stops there
    // even when its value is empty. For example, a value of "(Aura)" turns "Shield" into "Shield
    // (Aura)".
    for (const auto &modifier : link.modifiers) {
        if (modifier->type != u"append" || modifier->field != u"name")
            continue;
        if (modifier->conditions && !modifier->conditions->empty())
            continue;
        if (!modifier->value.isEmpty()) {
            rule = copyWith(*rule, [&modifier](Rule &copy) {
                copy.name = copy.name + u' ' + modifier->value;
            });
        }
        break;
    }
    return rule;
}

// Collects depth-first, each group's own profiles before those of its nested groups; no hidden
// check is made here.
void addGroupProfiles(const InfoGroup &group, SharedList<Profile> &profiles)
{
    profiles.insert(profiles.end(), group.profiles.begin(), group.profiles.end());
    for (const auto &nested : group.infoGroups)
        addGroupProfiles(*nested, profiles);
}

} // namespace

Shared<SelectionEntry> resolveProfiles(const SelectionEntry &entry, const SharedInfoSources &sources)
{
    RulesHost &host = rulesHost();
    SharedList<Profile> linkProfiles;
    SharedList<Rule> linkRules;
    for (const auto &link : entry.infoLinks.value_or(SharedList<InfoLink>())) {
        if (link->type == u"profile") {
            // Hidden profile links are dropped before lookup; an unresolved target becomes a
            // placeholder profile named after the link.
            if (host.isEntryHidden(link.get()))
                continue;
            Shared<Profile> profile = firstSharedWithId(sources.profiles, link->targetId);
            if (!profile) {
                auto placeholder = std::make_shared<Profile>();
                placeholder->name = link->name;
                placeholder->id = link->id;
                placeholder->hidden = link->hidden;
                profile = placeholder;
            }
            linkProfiles.push_back(profile);
        } else if (link->type == u"rule") {
            // Rule links get no hidden test here; linkedRule carries the link's hidden flag into
            // the rule instead.
            linkRules.push_back(linkedRule(*link, sources));
        } else if (link->type == u"infoGroup") {
            Shared<InfoGroup> group = firstSharedWithId(sources.infoGroups, link->targetId);
            // An unresolved info-group link yields an empty group, which contributes no profiles.
            if (!group)
                group = std::make_shared<InfoGroup>();
            if (host.isEntryHidden(group.get()) || host.isEntryHidden(link.get()))
                continue;
            for (const auto &profile : group->profiles) {
                if (!host.isEntryHidden(profile.get()))
                    linkProfiles.push_back(profile);
            }
        }
    }

    SharedList<Profile> groupProfiles;
    for (const auto &group : entry.infoGroups.value_or(SharedList<InfoGroup>()))
        addGroupProfiles(*group, groupProfiles);

    SharedList<Rule> rules;
    QSet<QString> ruleNames;
    // The first rule with a given name wins, so an entry's own rule beats a linked rule of the
    // same name. Attachment-marker names such as "Leader" or "Support (2)" are dropped entirely.
    const auto addRule = [&](const Shared<Rule> &rule) {
        if (isAttachmentMarkerName(rule->name) || ruleNames.contains(rule->name))
            return;
        ruleNames.insert(rule->name);
        rules.push_back(rule);
    };
    for (const auto &rule : entry.rules.value_or(SharedList<Rule>()))
        addRule(rule);
    for (const auto &rule : linkRules)
        addRule(rule);

    // Children stay absent, rather than becoming an empty list, when the entry had none.
    OptionalList<SelectionEntry> children;
    if (entry.selectionEntries) {
        children.emplace();
        for (const auto &child : *entry.selectionEntries)
            children->push_back(resolveProfiles(*child, sources));
    }

    SharedList<Profile> profiles;
    QSet<QString> profileIds;
    // The first profile with a given id wins, in the order own, link, then group profiles. Each
    // kept profile is copied with its modifiers replaced by the host's processing of its modifiers
    // and modifier groups.
    const auto addProfile = [&](const Shared<Profile> &profile) {
        if (profileIds.contains(profile->id))
            return;
        profileIds.insert(profile->id);
        profiles.push_back(profile->copyWith([&host](Profile &copy) {
            copy.modifiers = host.processModifiers(&copy.modifiers, &copy.modifierGroups);
        }));
    };
    for (const auto &profile : entry.profiles.value_or(SharedList<Profile>()))
        addProfile(profile);
    for (const auto &profile : linkProfiles)
        addProfile(profile);
    for (const auto &profile : groupProfiles)
        addProfile(profile);

    return copyWith(entry, [&](SelectionEntry &copy) {
        copy.profiles = std::move(profiles);
        copy.rules = std::move(rules);
        copy.selectionEntries = std::move(children);
    });
}

// Only the contained entries carry info links to resolve; the group's nested groups recurse. An
// absent nested-group list becomes a present, empty list in the copy.
Shared<SelectionEntryGroup> resolveProfiles(const SelectionEntryGroup &group,
                                            const SharedInfoSources &sources)
{
    SharedList<SelectionEntry> entries;
    for (const auto &entry : group.selectionEntries)
        entries.push_back(resolveProfiles(*entry, sources));
    SharedList<SelectionEntryGroup> groups;
    for (const auto &nested : group.selectionEntryGroups.value_or(SharedList<SelectionEntryGroup>()))
        groups.push_back(resolveProfiles(*nested, sources));
    return copyWith(group, [&](SelectionEntryGroup &copy) {
        copy.selectionEntries = std::move(entries);
        copy.selectionEntryGroups = std::move(groups);
    });
}

} // namespace kestrine
