/*
 * Decides whether a catalogue element is hidden, and rewrites invulnerable-save profiles into a
 * compact form. isEntryHidden starts from the element's own hidden flag and gathers its modifiers,
 * flattening modifier groups for entries and groups through processModifiers. Every "set hidden"
 * modifier whose conditions pass then overwrites that flag in turn, so the last passing one wins.
 * formatInvulnerableSaves builds a new profile list for an entry, renaming each invulnerable-save
 * profile after the first "N+" value in its description, and returns a copy of the entry holding
 * that list.
 */
#include "rules/engine/rules_engine.h"

#include "rules/engine/list_helpers.h"
#include "rules/engine/rules_logging.h"

#include <QRegularExpression>

namespace kestrine {

using detail::orEmpty;

namespace {

// Reads the name member of whichever element pointer the variant holds; the empty and Selection
// alternatives have no such member and yield an empty string.
QString nameOf(const Subject &element)
{
    return std::visit(
        [](const auto &item) -> QString {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, const Selection *>)
                return {};
            else
                return item->name;
        },
        element);
}

// Formats characteristics as "[name: value, name: value]" for the debug trace; an empty list gives
// "[]".
QString describe(const std::vector<Characteristic> &characteristics)
{
    QStringList parts;
    for (const auto &characteristic : characteristics)
        parts << characteristic.name + QStringLiteral(": ") + characteristic.value;
    return u'[' + parts.join(u", ") + u']';
}

} // namespace

bool RulesEngine::isEntryHidden(const Subject &element, const Selection *topLevelSelection,
                                bool ignoreVisibilityToggles)
{
    // Empty subjects and roster selections are never reported as hidden here.
    if (std::holds_alternative<std::monostate>(element)
        || std::holds_alternative<const Selection *>(element))
        return false;
    const QString name = nameOf(element);
    // Elements named Detachment or Detachments stay visible whatever their flags or modifiers say.
    if (name == u"Detachment" || name == u"Detachments")
        return false;

    bool hidden = false;
    SharedList<Modifier> modifiers;
    // Entries and groups carry modifier groups that must be flattened into plain modifiers; an
    // entry's modifierGroups is always passed, while a group's is optional.
    if (const auto *entry = std::get_if<const SelectionEntry *>(&element)) {
        hidden = (*entry)->hidden;
        modifiers = processModifiers((*entry)->modifiers ? &*(*entry)->modifiers : nullptr,
                                     &(*entry)->modifierGroups);
    } else if (const auto *group = std::get_if<const SelectionEntryGroup *>(&element)) {
        hidden = (*group)->hidden;
        modifiers = processModifiers((*group)->modifiers ? &*(*group)->modifiers : nullptr,
                                     (*group)->modifierGroups ? &*(*group)->modifierGroups : nullptr);
    } else {
        // Every other element kind exposes hidden and modifiers directly; the constexpr guard
        // keeps the alternatives handled above from being instantiated here.
        std::visit(
            [&](const auto &item) {
                using T = std::decay_t<decltype(item)>;
                if constexpr (!std::is_same_v<T, std::monostate>
                              && !std::is_same_v<T, const Selection *>
                              && !std::is_same_v<T, const SelectionEntry *>
                              && !std::is_same_v<T, const SelectionEntryGroup *>) {
                    hidden = item->hidden;
                    modifiers = item->modifiers;
                }
            },
            element);
    }

    // Without a top-level selection, conditions are evaluated against a placeholder selection.
    const Selection &context = topLevelSelection ? *topLevelSelection : placeholderSelection();
    for (const auto &modifier : modifiers) {
        if (modifier->type != u"set" || modifier->field != u"hidden")
            continue;
        // When visibility toggles are ignored, modifiers whose conditions mention a Show/Hide
        // option id are skipped, so the toggle cannot decide the result.
        if (ignoreVisibilityToggles && modifierGatedOnVisibilityToggle(*modifier))
            continue;
        // Each passing modifier overwrites hidden, and the value is compared case-insensitively;
        // e.g. a passing "TRUE" followed by a passing "false" leaves the element visible.
        if (evaluateModifier(*modifier, element, context))
            hidden = modifier->value.toLower() == u"true";
    }
    return hidden;
}

// Returns the entry itself when it has no profiles; otherwise always returns a copy, even when no
// profile changed.
Shared<SelectionEntry> RulesEngine::formatInvulnerableSaves(const Shared<SelectionEntry> &entry)
{
    if (!entry->profiles)
        return entry;
    // Matches one digit followed by '+', e.g. "4+" in a description such as "has a 4+ save".
    static const QRegularExpression save(QStringLiteral("\\d\\+"));
    // Debug tracing is limited to a single entry name.
    const bool traced = entry->name == u"Mortarion";
    SharedList<Profile> profiles;
    for (const auto &profile : *entry->profiles) {
        // Profiles whose names don't mention an invulnerable save are kept as they are.
        if (!profile->name.contains(u"Invulnerable Save")) {
            profiles.push_back(profile);
            continue;
        }
        if (traced) {
            qCDebug(lcRules).noquote().nospace()
                << "=== Formatting Invulnerable Save for " << entry->name << " ===";
            qCDebug(lcRules).noquote().nospace() << "  Profile: " << profile->name;
            qCDebug(lcRules).noquote().nospace()
                << "  Characteristics: " << describe(profile->characteristics);
        }
        QString description;
        // Only the first Description characteristic is read; a profile without one yields an empty
        // description, which gives no matches.
        for (const auto &characteristic : profile->characteristics) {
            if (characteristic.name == u"Description") {
                description = characteristic.value;
                break;
            }
        }
        QStringList saves;
        for (auto it = save.globalMatch(description); it.hasNext();)
            saves << it.next().captured();
        // Without any N+ value the profile is kept unchanged.
        if (saves.isEmpty()) {
            if (traced) {
                qCDebug(lcRules).noquote().nospace() << "  Processed Profile: " << profile->name;
                qCDebug(lcRules).noquote().nospace()
                    << "  Processed Characteristics: " << describe(profile->characteristics);
            }
            profiles.push_back(profile);
            continue;
        }
        const QString newName = QStringLiteral("Invulnerable Save ") + saves.front();
        const QString lower = description.toLower();
        // A profile counts as qualified when it lists several values or its text hints at a
        // restriction. E.g. "4+ against ranged attacks" becomes "Invulnerable Save 4+*" and keeps
        // its characteristics, while a plain "4+" becomes "Invulnerable Save 4+" with one
        // Description holding that name.
        const bool qualified = saves.size() > 1 || lower.contains(u"exclud")
            || lower.contains(u"cannot") || lower.contains(u"ranged") || lower.contains(u"melee");
        profiles.push_back(profile->copyWith([&](Profile &copy) {
            if (qualified) {
                copy.name = newName + u'*';
            } else {
                copy.name = newName;
                copy.characteristics = {Characteristic(QStringLiteral("Description"),
                                                       QStringLiteral("9b8f-694b-e5e-b573"),
                                                       newName)};
            }
        }));
    }
    // The new list goes into a copy, so the original entry is not modified.
    return copyWith(*entry, [&profiles](SelectionEntry &copy) { copy.profiles = std::move(profiles); });
}

} // namespace kestrine
