/*
 * Collects the rules a unit shows, in three steps: the unit's own rules minus hidden ones, then
 * shared rules linked from its entry, then rules on its models at any depth, each tagged with the
 * model name. Every hidden check goes through the caller's HiddenTest. Names already shown at unit
 * level suppress model copies, and model rules are deduplicated per model and rule name.
 */
#include "rules/engine/visible_rules_service.h"

#include "rules/engine/attachment_marker.h"
#include "rules/engine/list_helpers.h"
#include "rules/engine/roster_access.h"

#include "gamedata/selection.h"

namespace kestrine {

using detail::orEmpty;

namespace {

// Linear search: the first rule with the id wins, and null comes back when none matches.
const Rule *sharedRuleOf(const SharedList<Rule> &sharedRules, const QString &id)
{
    for (const auto &rule : sharedRules) {
        if (rule->id == id)
            return rule.get();
    }
    return nullptr;
}

// Gathers model rules over one recursive walk. Its references borrow the caller's test, shared
// list and unit-level names, so it cannot outlive visibleRulesFor's locals.
struct ModelRules
{
    const VisibleRulesService::HiddenTest &isHidden;
    const SharedList<Rule> &sharedRules;
    const QSet<QString> &unitNames;
    QSet<QString> offered;
    SharedList<Rule> rules;

    void offer(const Rule &rule, const QString &modelName)
    {
        if (isAttachmentMarkerName(rule.name) || unitNames.contains(rule.name))
            return;
        // The key joins model and rule name, so one rule on two models is offered once for each,
        // but only once for a single model.
        const QString key = modelName + QStringLiteral("::") + rule.name;
        if (offered.contains(key))
            return;
        offered.insert(key);
        // The model name is appended unless the rule name already contains it, ignoring case.
        // "Bolter Drill" on a "Sergeant" becomes "Bolter Drill (Sergeant)", while "Sergeant's
        // Wrath" stays as it is.
        const QString name = rule.name.toLower().contains(modelName.toLower())
            ? rule.name
            : rule.name + QStringLiteral(" (") + modelName + u')';
        // A new Rule carries the possibly renamed name, and the source rule is left unchanged.
        rules.push_back(std::make_shared<Rule>(rule.id, name, rule.description(), rule.hidden, rule.modifiers,
                                               rule.modifierGroups));
    }

    void walk(const Selection &selection)
    {
        for (const auto &child : roster::children(selection)) {
            // Only model selections add rules, but every child is descended into, so models below
            // non-models are still found.
            if (roster::isModel(*child)) {
                for (const auto &rule : orEmpty(child->rules))
                    offer(*rule, child->name);
                for (const auto &link : orEmpty(child->infoLinks)) {
                    if (link->type != u"rule" || isHidden(link.get()))
                        continue;
                    // Model links check only whether the link itself is hidden, not whether the
                    // shared rule it targets is hidden.
                    const Rule *shared = sharedRuleOf(sharedRules, link->targetId);
                    if (!shared)
                        continue;
                    const Rule linked(shared->id, VisibleRulesService::appendedName(*link, shared->name),
                                      shared->description(), shared->hidden);
                    offer(linked, child->name);
                }
            }
            walk(*child);
        }
    }
};

} // namespace

QString VisibleRulesService::appendedName(const InfoLink &link, const QString &name)
{
    // Only the first unconditional "append" modifier on the name counts. An empty value leaves the
    // name unchanged; otherwise the value is joined with a space, so "Deep Strike" with "(5)"
    // gives "Deep Strike (5)".
    for (const auto &modifier : link.modifiers) {
        if (modifier->type == u"append" && modifier->field == u"name" && orEmpty(modifier->conditions).empty())
            return modifier->value.isEmpty() ? name : name + u' ' + modifier->value;
    }
    return name;
}

SharedList<Rule> VisibleRulesService::visibleRulesFor(const HiddenTest &isHidden, const Selection &unit,
                                                      const SelectionEntry &entry,
                                                      const SharedList<Rule> &sharedRules)
{
    QSet<QString> hiddenIds;
    for (const auto &link : orEmpty(entry.infoLinks)) {
        // The hidden test runs only for links that are hidden or carry modifiers. Both the target
        // id and the link id are recorded, so a unit rule whose id equals either is dropped.
        if (link->type == u"rule" && (link->hidden || !link->modifiers.empty()) && isHidden(link.get())) {
            hiddenIds.insert(link->targetId);
            hiddenIds.insert(link->id);
        }
    }
    SharedList<Rule> result;
    QSet<QString> shownNames;
    for (const auto &rule : orEmpty(unit.rules)) {
        // Unit rules keep their order, minus markers and hidden ids, and their names seed
        // shownNames.
        if (isAttachmentMarkerName(rule->name) || hiddenIds.contains(rule->id))
            continue;
        result.push_back(rule);
        shownNames.insert(rule->name);
    }
    for (const auto &link : orEmpty(entry.infoLinks)) {
        if (link->type != u"rule" || isHidden(link.get()))
            continue;
        const Rule *shared = sharedRuleOf(sharedRules, link->targetId);
        if (!shared || isAttachmentMarkerName(shared->name) || isHidden(shared))
            continue;
        const QString name = appendedName(*link, shared->name);
        // Deduplication is by the final name, so a link whose appended name differs from every
        // rule shown so far still appears.
        if (shownNames.contains(name))
            continue;
        shownNames.insert(name);
        result.push_back(std::make_shared<Rule>(shared->id, name, shared->description(), shared->hidden));
    }
    // shownNames is passed as unitNames, so a model rule that shares its name with any unit-level
    // rule is skipped.
    ModelRules models{isHidden, sharedRules, shownNames, {}, {}};
    models.walk(unit);
    result.insert(result.end(), models.rules.begin(), models.rules.end());
    return result;
}

} // namespace kestrine
