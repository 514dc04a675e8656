/*
 * Builds the options part of the selection editor: tiles for an entry's child and linked entries,
 * and collapsible group cards, each given a body callback for SelectionCard.
 * buildSelectionsEntries matches every option to an existing child selection or a placeholder;
 * tile and card bodies call buildSelectionsEntries and buildGroupCard again for nested levels.
 * Each tile picks one control (association badge, checkbox, count label or stepper), and its
 * clicks go to SelectionEditorPicks, or to AppController.updateSelectedSelection for loadouts and
 * associations. Expansion state lives in the shared SelectionEditorContext under keys built from
 * entry, pick and parent ids, so it survives rebuilds.
 */
#include "editor/ui/selection_options_builder.h"

#include "editor/ui/selection_card.h"
#include "editor/ui/selection_dispositions.h"
#include "editor/ui/selection_info_sections.h"

#include "app/app_controller.h"
#include "rules/validation/cost_service.h"
#include "rules/engine/effective_constraints.h"
#include "rules/validation/force_unique_use.h"
#include "rules/picks/group_pick_count.h"
#include "rules/engine/option_order_utils.h"
#include "rules/engine/resolve_profiles.h"
#include "rules/engine/rules_engine.h"

#include "foundation/homebrew_names.h"
#include "gamedata/army_list.h"
#include "gamedata/game_profile.h"


#include "uikit/app_colors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QToolButton>
#include <QVariantMap>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {
namespace {

// Linked entries with this name are left out of group options.
const QString kDefaultEntry = QStringLiteral("Default Entry");
// The width a tile's control counts for when it decides whether to stack under its name.
constexpr int kCheckboxArea = 24;
// The same width for tiles that show a stepper or a plain count label.
constexpr int kStepperArea = 104;

// Entries named this way, after trimming, never get a tile, whether they are direct children,
// group options or built through buildSelectionTile.
bool isSuppressed(const SelectionEntry &entry)
{
    const QString name = entry.name.trimmed();
    return name == u"Override points limit" || name == u"Override points limit?";
}

QString lastSegment(const QString &path)
{
    return SelectionEditorPicks::lastSegment(path);
}

// Vertical column with zero margins that holds every body here; callers rely on its layout being a
// QVBoxLayout when they cast it.
QWidget *column(QWidget *parent = nullptr, int spacing = 8)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

QLabel *countLabel(qint64 count, QWidget *parent)
{
    auto *label = new QLabel(QString::number(count), parent);
    label->setObjectName(QStringLiteral("count"));
    label->setMinimumWidth(24);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; font-size: 14pt;")
                             .arg(AppColors::primaryText().name()));
    return label;
}

// When disabled, the button uses the secondary text colour at alpha 90, written as an ARGB hex
// colour.
QToolButton *stepButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setMinimumSize(32, 32);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 16pt; border: none; }"
                                         "QToolButton:disabled { color: %2; }")
                              .arg(AppColors::primaryText().name(),
                                   QColor(AppColors::secondaryText().red(), AppColors::secondaryText().green(),
                                          AppColors::secondaryText().blue(), 90)
                                       .name(QColor::HexArgb)));
    return button;
}

// A count of 0 reads "Unassigned"; 2 reads "2 assigned".
QLabel *associationBadge(qint64 count)
{
    auto *badge = new QLabel(SelectionOptionsBuilder::associationBadgeText(int(count)));
    badge->setObjectName(QStringLiteral("associationBadge"));
    badge->setContentsMargins(0, 0, 8, 0);
    badge->setStyleSheet(QStringLiteral("color: %1; font-size: 12pt; background: transparent; border: none;")
                             .arg(AppColors::secondaryText().name()));
    return badge;
}

void addIfAny(QVBoxLayout *layout, QWidget *widget)
{
    if (widget)
        layout->addWidget(widget);
}

// Adds up only the costs that CostService names as detachment points, each parsed from its trimmed
// value; text that does not parse adds 0. For example, two such costs " 1" and "2" give 3.
double detachmentPoints(const SharedList<Cost> &costs)
{
    double total = 0;
    for (const auto &cost : costs) {
        if (CostService::isDetachmentPointsCostName(cost->name))
            total += cost->value.trimmed().toDouble();
    }
    return total;
}

// True if any constraint is a max of 0 or 1. That is how choose-one groups and toggle-able options
// are recognised.
bool hasMaxZeroOrOne(const SharedList<Constraint> &constraints)
{
    return std::any_of(constraints.begin(), constraints.end(), [](const Shared<Constraint> &constraint) {
        return constraint->type == u"max" && (constraint->value == 0 || constraint->value == 1);
    });
}

} // namespace

// loadoutStates may be null; loadout tables then keep no view state across rebuilds.
SelectionOptionsBuilder::SelectionOptionsBuilder(SelectionEditorContext &context,
                                                 const AssociationService &associations,
                                                 QHash<QString, ModelLoadoutTable::ViewState> *loadoutStates)
    : _context(context)
    , _associations(associations)
    , _loadoutStates(loadoutStates)
{}

// The checks run in order, so a name containing both "Warlord" and "Crusade" ranks 1. Unranked
// tiles get 0, and with the stable sort they stay first in build order.
int SelectionOptionsBuilder::tileRank(const QString &name)
{
    if (name.contains(u"Warlord"))
        return 1;
    if (name.contains(u"Enhancements"))
        return 2;
    if (name.contains(u"Crusade"))
        return 3;
    return 0;
}

QString SelectionOptionsBuilder::associationBadgeText(int count)
{
    return count == 0 ? QStringLiteral("Unassigned") : QString::number(count) + QStringLiteral(" assigned");
}

bool SelectionOptionsBuilder::_hidden(const Shared<SelectionEntry> &entry) const
{
    const auto unit = _context.unit();
    return _context.app.isEntryHidden(Subject(entry.get()), unit.get(), false);
}

bool SelectionOptionsBuilder::_groupHidden(const Shared<SelectionEntryGroup> &group) const
{
    const auto unit = _context.unit();
    return _context.app.isEntryHidden(Subject(group.get()), unit.get(), false);
}

// A group counts as showing something if any processed direct entry, any child group or any linked
// entry or group is not hidden. Child groups are judged only by _groupHidden, not by their own
// contents.
bool SelectionOptionsBuilder::_hasUnhiddenElements(const SelectionEntryGroup &group) const
{
    for (const auto &entry : group.selectionEntries) {
        if (!_hidden(_context.app.getProcessedSelectionEntry(entry)))
            return true;
    }
    for (const auto &child : group.selectionEntryGroups.value_or(SharedList<SelectionEntryGroup>{})) {
        if (!_groupHidden(child))
            return true;
    }
    for (const auto &link : group.entryLinks.value_or(SharedList<EntryLink>{})) {
        const EntryOrGroup target = _context.app.getSelectionEntryFromEntryLink(*link, true, false);
        if (const auto *entry = std::get_if<Shared<SelectionEntry>>(&target); entry && *entry && !_hidden(*entry))
            return true;
        if (const auto *sub = std::get_if<Shared<SelectionEntryGroup>>(&target); sub && *sub && !_groupHidden(*sub))
            return true;
    }
    return false;
}

// Resolves the entry's profiles against the controller's shared profiles, entries, info groups and
// rules.
Shared<SelectionEntry> SelectionOptionsBuilder::resolved(const Shared<SelectionEntry> &entry) const
{
    AppController &app = _context.app;
    SharedInfoSources sources{&app.sharedProfiles, app.sharedSelectionEntries.get(), &app.sharedInfoGroups,
                              &app.sharedRules};
    return resolveProfiles(*entry, sources);
}

// True only when the current unit's shared entry is named "Detachment", "Detachments" or
// "Detachment Choice".
bool SelectionOptionsBuilder::_isDetachmentScreen() const
{
    const auto unit = _context.unit();
    if (!unit)
        return false;
    const Shared<SelectionEntry> shared = _context.app.getSharedEntryForSelection(*unit);
    return shared
           && (shared->name == u"Detachment" || shared->name == u"Detachments" || shared->name == u"Detachment Choice");
}

// Compares the text after the first underscore of the game system id: "x_veskarn" matches, but
// "x_veskarn_y" does not, since the rest is "veskarn_y".
bool SelectionOptionsBuilder::_isVeskarnBranch() const
{
    const auto list = _context.list();
    if (!list)
        return false;
    const qsizetype at = list->gameSystemId.indexOf(u'_');
    return at >= 0 && list->gameSystemId.mid(at + 1) == u"veskarn";
}

// Looks up another force holding the entry only for unpicked options, with both list and unit
// present, and never for wh40k games.
std::optional<QString> SelectionOptionsBuilder::_heldBy(const SelectionEntry &entry, bool picked) const
{
    const auto list = _context.list();
    const auto unit = _context.unit();
    if (picked || !list || !unit)
        return std::nullopt;
    if (GameProfiles::forSystemId(list->gameSystemId).gameKey == u"wh40k")
        return std::nullopt;
    return ForceUniqueUse::heldByOther(entry, *list, *unit);
}

// Tiles are gathered in this order: direct child entries, then groups, then links. They are then
// stable-sorted by tileRank.
QWidget *SelectionOptionsBuilder::buildSelectionsEntries(const Shared<SelectionEntry> &entry,
                                                         const SelectionPtr &parent, const QString &parentGroupName)
{
    std::vector<std::pair<QString, QWidget *>> tiles;
    if (entry->selectionEntries && !entry->selectionEntries->empty()) {
        for (const auto &child : *entry->selectionEntries) {
            if (isSuppressed(*child) || _hidden(child))
                continue;
            // A child matches an existing selection whose entry id ends in the child's id; the
            // first match wins, otherwise a placeholder stands in for the unpicked option.
            SelectionPtr pick = SelectionEditorPicks::placeholder();
            for (const auto &existing : parent->selections.value_or(SelectionList{})) {
                if (lastSegment(existing->entryId) == child->id) {
                    pick = existing;
                    break;
                }
            }
            if (QWidget *tile = buildSelectionTile(resolved(child), pick, parent, parentGroupName, std::nullopt))
                tiles.emplace_back(child->name, tile);
        }
    }
    for (const auto &group : entry->selectionEntryGroups.value_or(SharedList<SelectionEntryGroup>{})) {
        if (_groupHidden(group) || !_hasUnhiddenElements(*group))
            continue;
        if (QWidget *card = buildGroupCard(group, parent, parentGroupName))
            tiles.emplace_back(group->name, card);
    }
    // Linked entries first match a selection whose entry id contains the link id, then an
    // ungrouped selection whose last segment equals the link target. Linked groups start a new
    // path, because an empty parentGroupName is passed.
    for (const auto &link : entry->entryLinks.value_or(SharedList<EntryLink>{})) {
        const EntryOrGroup target = _context.app.getSelectionEntryFromEntryLink(*link, true, false);
        if (const auto *linked = std::get_if<Shared<SelectionEntry>>(&target)) {
            if (!*linked || (*linked)->id.isEmpty() || _hidden(*linked))
                continue;
            SelectionPtr pick;
            const SelectionList children = parent->selections.value_or(SelectionList{});
            for (const auto &existing : children) {
                if (existing->entryId.contains(link->id)) {
                    pick = existing;
                    break;
                }
            }
            if (!pick) {
                for (const auto &existing : children) {
                    if (existing->entryGroupId.value_or(QString()).isEmpty()
                        && lastSegment(existing->entryId) == link->targetId) {
                        pick = existing;
                        break;
                    }
                }
            }
            if (!pick)
                pick = SelectionEditorPicks::placeholder();
            if (QWidget *tile = buildSelectionTile(resolved(*linked), pick, parent, parentGroupName, link->id))
                tiles.emplace_back((*linked)->name, tile);
        } else if (const auto *group = std::get_if<Shared<SelectionEntryGroup>>(&target)) {
            if (!*group || (*group)->id.isEmpty() || _groupHidden(*group))
                continue;
            if (QWidget *card = buildGroupCard(*group, parent, QString()))
                tiles.emplace_back((*group)->name, card);
        }
    }
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const auto &a, const auto &b) { return tileRank(a.first) < tileRank(b.first); });
    QWidget *result = column();
    result->setObjectName(QStringLiteral("options"));
    for (const auto &[name, tile] : tiles) {
        tile->setParent(result);
        result->layout()->addWidget(tile);
    }
    return result;
}

// A parent with more than one model is never single-choice. Otherwise the group's constraints,
// after modifiers, must include a max of 0 or 1.
bool SelectionOptionsBuilder::_isSingleChoiceGroup(const SelectionEntryGroup &group, const Selection &parent) const
{
    if (parent.number > 1)
        return false;
    const SharedList<Constraint> effective = processConstraintModifiers(
        group.constraints.value_or(SharedList<Constraint>{}), parent, &group, parent);
    return hasMaxZeroOrOne(effective);
}

QWidget *SelectionOptionsBuilder::buildGroupCard(const Shared<SelectionEntryGroup> &group, const SelectionPtr &parent,
                                                 const QString &parentGroupName)
{
    if (_groupHidden(group) || !_hasUnhiddenElements(*group))
        return nullptr;
    // The path joins nested group ids with "::", e.g. "outer::inner"; the expansion key ties the
    // group to this parent selection.
    const QString path = parentGroupName.isEmpty() ? group->id : parentGroupName + QStringLiteral("::") + group->id;
    const QString key = QStringLiteral("group_") + group->id + u'_' + parent->id;
    bool open = _context.isOpen(key);
    // The preference decides a card's first state only: a card the user closed stays closed.
    if (!open && !_startStateDecided.contains(key)) {
        _startStateDecided.insert(key);
        const auto list = _context.list();
        // In crusade forces, groups whose own or parent name mentions "Enhancement" also start
        // collapsed, as do any "Crusade" groups.
        const bool crusade = list && CostService::instance().isCrusadeForce(*list);
        auto collapsedName = [&](const QString &name) {
            return name.contains(u"Crusade") || (crusade && name.contains(u"Enhancement"));
        };
        if (!collapsedName(group->name) && !collapsedName(parentGroupName)
            && _context.app.selectionGroupsStartExpanded().value()) {
            _context.expandedTiles.insert(key);
            open = true;
        }
    }

    // Only selections stored exactly in this group path count as its picks.
    SelectionList picks;
    for (const auto &child : parent->selections.value_or(SelectionList{})) {
        if (storageInExactGroup(child->entryGroupId, path))
            picks.push_back(child);
    }
    // Only the first pick is checked: it is models-only when it is a model or all of its children
    // are models. The flag changes how countGroupPicks counts.
    bool modelsOnly = false;
    if (!picks.empty()) {
        const Selection &first = *picks.front();
        modelsOnly = first.type == u"model";
        if (!modelsOnly && first.selections && !first.selections->empty()) {
            modelsOnly = std::all_of(first.selections->begin(), first.selections->end(),
                                     [](const SelectionPtr &child) { return child->type == u"model"; });
        }
    }

    const qint64 pickCount = countGroupPicks(*parent, path, modelsOnly);
    auto *card = new SelectionCard(
        group->name, SelectionCard::Style::Primary, open,
        [this, group, parent, path, picks] {
            std::vector<GroupOption> options;
            for (const auto &raw : group->selectionEntries) {
                const Shared<SelectionEntry> entry = _context.app.getProcessedSelectionEntry(raw);
                if (isSuppressed(*entry) || _hidden(entry))
                    continue;
                options.push_back({entry, std::nullopt, {}});
            }
            std::vector<QWidget *> nested;
            QSet<QString> groupIds;
            for (const auto &child : group->selectionEntryGroups.value_or(SharedList<SelectionEntryGroup>{})) {
                groupIds.insert(child->id);
                if (_groupHidden(child))
                    continue;
                if (QWidget *card = buildGroupCard(child, parent, path))
                    nested.push_back(card);
            }
            for (const auto &link : group->entryLinks.value_or(SharedList<EntryLink>{})) {
                const EntryOrGroup target = _context.app.getSelectionEntryFromEntryLink(*link, true, false);
                if (const auto *sub = std::get_if<Shared<SelectionEntryGroup>>(&target)) {
                    if (*sub && !_groupHidden(*sub) && !groupIds.contains((*sub)->id)) {
                        groupIds.insert((*sub)->id);
                        if (QWidget *card = buildGroupCard(*sub, parent, path))
                            nested.push_back(card);
                    }
                } else if (const auto *entry = std::get_if<Shared<SelectionEntry>>(&target)) {
                    if (*entry && !_hidden(*entry) && (*entry)->name != kDefaultEntry)
                        options.push_back({*entry, link->id, {}});
                }
            }
            const auto list = _context.list();
            // For homebrew catalogues, options whose names start with a digit are moved last.
            if (list && isHomebrewCatalogueName(list->catalogue)) {
                options = digitLeadingNamesLast<GroupOption>(
                    options, [](const GroupOption &option) { return option.entry->name; });
            }
            // On the detachment screen, each option's aggregated costs are stored in displayCosts
            // and reused by its tile. Options are sorted by compareDetachmentOptions using their
            // detachment points.
            const bool detachmentScreen = _isDetachmentScreen();
            if (detachmentScreen) {
                const auto unit = _context.unit();
                for (auto &option : options)
                    option.displayCosts = _context.app.rules().aggregateEntryCostsForDisplay(*option.entry, *unit);
                std::stable_sort(options.begin(), options.end(), [](const GroupOption &a, const GroupOption &b) {
                    return compareDetachmentOptions(a.entry->name, detachmentPoints(a.displayCosts), b.entry->name,
                                                    detachmentPoints(b.displayCosts))
                           < 0;
                });
            }
            // Toggle mode gives checkboxes that add or remove independently. Veskarn detachment
            // groups always use it. Otherwise it needs the detachment screen, a group that is not
            // single-choice, a parent of at most one model, some options, and every option capped
            // at max 0 or 1. For example, three detachments each with max 1, in a group without a
            // max, become toggles.
            const bool veskarnDetachments = _isVeskarnBranch() && group->name.contains(u"Detachment");
            const bool singleChoice = !veskarnDetachments && _isSingleChoiceGroup(*group, *parent);
            bool toggleMode = veskarnDetachments
                              || (detachmentScreen && !singleChoice && parent->number <= 1 && !options.empty());
            if (toggleMode && !veskarnDetachments) {
                const auto unit = _context.unit();
                for (const auto &option : options) {
                    const SharedList<Constraint> own = processConstraintModifiers(
                        option.entry->constraints.value_or(SharedList<Constraint>{}), *parent, option.entry.get(),
                        *unit);
                    toggleMode = toggleMode && hasMaxZeroOrOne(own);
                }
            }
            QWidget *body = column();
            for (const auto &option : options) {
                QWidget *tile = _groupOptionTile(option, *group, parent, path, singleChoice, toggleMode, picks);
                tile->setParent(body);
                body->layout()->addWidget(tile);
            }
            for (QWidget *card : nested) {
                card->setParent(body);
                body->layout()->addWidget(card);
            }
            return body;
        },
        [this, key](bool isOpen) { _context.setOpen(key, isOpen); });
    card->setExpansionKey(key);
    card->setObjectName(QStringLiteral("groupCard"));
    card->setProperty("groupName", group->name);
    card->setProperty("groupPath", path);
    auto *count = new QLabel(QString::number(pickCount));
    count->setObjectName(QStringLiteral("groupCount"));
    count->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; font-size: 14pt;")
                             .arg(AppColors::primaryText().name()));
    card->addTrailing(count);
    return card;
}

// The dispositions content becomes the subtitle and its reference button is added as a trailing
// widget; each is added only when one is returned.
void SelectionOptionsBuilder::_addDetachmentSubtitle(SelectionCard *tile, const QString &detachmentName)
{
    if (QWidget *dispositions = _context.dispositions->content(detachmentName))
        tile->setSubtitleWidget(dispositions);
    if (QWidget *reference = _context.dispositions->referenceButton(detachmentName))
        tile->addTrailing(reference);
}

// Minus and plus call handleRemove and handleAdd, with a null existing selection for placeholders.
// The buttons are not disabled at any bound here; the picks object decides what a click does.
QWidget *SelectionOptionsBuilder::_stepper(const Shared<SelectionEntry> &entry, const SelectionPtr &parent,
                                           const SelectionPtr &pick, qint64 count, const QString &groupPath)
{
    auto *stepper = new QWidget;
    stepper->setObjectName(QStringLiteral("stepper"));
    auto *row = new QHBoxLayout(stepper);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QToolButton *minus = stepButton(QStringLiteral("−"), QStringLiteral("decrement"), stepper);
    QToolButton *plus = stepButton(QStringLiteral("+"), QStringLiteral("increment"), stepper);
    row->addWidget(minus);
    row->addWidget(countLabel(count, stepper));
    row->addWidget(plus);
    SelectionEditorPicks &picks = _context.picks;
    Selection *existing = SelectionEditorPicks::isPlaceholder(*pick) ? nullptr : pick.get();
    QObject::connect(minus, &QToolButton::clicked, stepper, [&picks, entry, parent, pick, existing] {
        picks.handleRemove(entry, *parent, existing);
    });
    QObject::connect(plus, &QToolButton::clicked, stepper, [&picks, entry, parent, pick, existing, groupPath] {
        picks.handleAdd(entry, *parent, existing, groupPath);
    });
    return stepper;
}

QWidget *SelectionOptionsBuilder::_groupOptionTile(const GroupOption &option, const SelectionEntryGroup &group,
                                                   const SelectionPtr &parent, const QString &path, bool singleChoice,
                                                   bool toggleMode, const SelectionList &picks)
{
    const Shared<SelectionEntry> &entry = option.entry;
    // All picks with the same last id segment add up: two picks of 2 and 3 models show a count of
    // 5. The first one is the pick that the tile edits.
    const QString entryId = lastSegment(entry->id);
    SelectionPtr pick;
    qint64 count = 0;
    for (const auto &candidate : picks) {
        if (lastSegment(candidate->entryId) != entryId)
            continue;
        if (!pick)
            pick = candidate;
        count += candidate->number;
    }
    if (!pick)
        pick = SelectionEditorPicks::placeholder();
    const Shared<SelectionEntry> shown = resolved(entry);
    const auto unit = _context.unit();
    const auto list = _context.list();

    const bool association = AssociationService::entryHasAssociation(*entry);
    const std::optional<QString> holder = _heldBy(*entry, count > 0);
    const bool detachmentGroup = group.name.contains(u"Detachment");
    const QString detachmentLabel = list ? GameProfiles::forSystemId(list->gameSystemId).subfactionTerm : QString();
    // Groups whose name contains the game's subfaction term show detachment dispositions. This
    // takes precedence over the "In use by" subtitle.
    const bool holdsSubfactions = !detachmentLabel.isEmpty() && group.name.contains(detachmentLabel);
    const QString key = entry->id + u'_' + pick->id + u'_' + parent->id;
    auto *tile = new SelectionCard(
        entry->name, SelectionCard::Style::Secondary, _context.isOpen(key),
        [this, shown, pick, path, detachmentGroup, unit] {
            QWidget *body = column();
            auto *layout = static_cast<QVBoxLayout *>(body->layout());
            addIfAny(layout, SelectionInfoSections::buildProfile(shown->profiles, *shown, *pick, *unit, _context.isWh40k(),
                                                                 _context.profileKeywordAction()));
            addIfAny(layout, SelectionInfoSections::buildRules(shown->rules, detachmentGroup));
            if (!pick->id.isEmpty())
                addIfAny(layout, buildSelectionsEntries(shown, pick, path));
            return body;
        },
        [this, key](bool isOpen) { _context.setOpen(key, isOpen); });
    tile->setExpansionKey(key);
    tile->setObjectName(QStringLiteral("optionTile"));
    tile->setProperty("optionName", entry->name);
    tile->setProperty("count", count);
    if (holdsSubfactions && _context.dispositions) {
        _addDetachmentSubtitle(tile, entry->name);
    } else if (holder) {
        tile->setSubtitle(QStringLiteral("In use by ") + *holder);
    }

    // Detachment-screen costs are reused; otherwise costs are aggregated for the unit. A copy of
    // the entry carries them, so the source entry keeps its own costs for the points badge text.
    SharedList<Cost> costs = option.displayCosts;
    if (costs.empty() && unit)
        costs = _context.app.rules().aggregateEntryCostsForDisplay(*entry, *unit);
    auto copy = std::make_shared<SelectionEntry>(*entry);
    copy->costs = costs;
    if (list) {
        if (QWidget *badge = makePointsBadge(CostService::instance().getSelectionEntryCostText(*copy, *list)))
            tile->addTrailing(badge);
    }

    SelectionEditorPicks &edits = _context.picks;
    Selection *existing = SelectionEditorPicks::isPlaceholder(*pick) ? nullptr : pick.get();
    if (association) {
        tile->addTrailing(associationBadge(count));
    } else if (singleChoice || toggleMode) {
        tile->setControlArea(kCheckboxArea);
        auto *box = new QCheckBox;
        box->setObjectName(QStringLiteral("choice"));
        // Single-choice: checked when any pick in the group has this entry, and disabled while
        // another force holds it. Toggle mode: checked when the count is above 0, and always
        // enabled.
        bool checked = count > 0;
        if (singleChoice) {
            checked = std::any_of(picks.begin(), picks.end(), [&](const SelectionPtr &child) {
                return lastSegment(child->entryId) == entryId;
            });
            box->setEnabled(!holder);
        }
        box->setChecked(checked);
        const std::optional<QString> linkId = option.entryLinkId;
        // Single-choice clicks swap the group's choice through switchGroupChoice, passing the link
        // id and the current pick; toggle clicks add or remove.
        if (singleChoice) {
            QObject::connect(box, &QCheckBox::clicked, tile, [&edits, entry, parent, path, linkId, pick](bool value) {
                edits.switchGroupChoice(entry, *parent, value, path, linkId, pick.get());
            });
        } else {
            QObject::connect(box, &QCheckBox::clicked, tile, [&edits, entry, parent, path, pick, existing](bool value) {
                if (value)
                    edits.handleAdd(entry, *parent, existing, path);
                else
                    edits.handleRemove(entry, *parent, existing);
            });
        }
        tile->addTrailing(box);
    } else {
        tile->setControlArea(kStepperArea);
        tile->addTrailing(_stepper(entry, parent, pick, count, path));
    }

    // Model options get association rows (unless the entry is an association itself) and a loadout
    // table as footers, each only when built.
    if (entry->type == u"model") {
        if (!association) {
            if (QWidget *rows = buildAssociationRows(pick))
                tile->addFooter(rows);
        }
        if (QWidget *table = buildLoadoutTable(pick))
            tile->addFooter(table);
    }
    return tile;
}

QWidget *SelectionOptionsBuilder::buildSelectionTile(const Shared<SelectionEntry> &entry, SelectionPtr pick,
                                                     const SelectionPtr &parent, const QString &parentGroupName,
                                                     const std::optional<QString> &entryLinkId)
{
    if (isSuppressed(*entry))
        return nullptr;
    // Without any children, links, groups, profiles, categories or pick rules, the tile gets no
    // body callback.
    const bool hasDetails = (entry->selectionEntries && !entry->selectionEntries->empty())
                            || (entry->entryLinks && !entry->entryLinks->empty())
                            || (entry->selectionEntryGroups && !entry->selectionEntryGroups->empty())
                            || (entry->profiles && !entry->profiles->empty())
                            || (entry->categoryLinks && !entry->categoryLinks->empty()) || pick->rules.has_value();
    const QString key = entry->id + u'_' + pick->id + u'_' + parent->id;
    const bool open = _context.isOpen(key);
    const auto unit = _context.unit();
    // When the parent's name contains "Detachment", the rules are shown as full text rather than
    // chips.
    const bool detachmentParent = parent->name.contains(u"Detachment");
    SelectionCard::BodyBuilder body;
    if (hasDetails) {
        body = [this, entry, pick, parent, parentGroupName, unit, detachmentParent] {
            QWidget *content = column();
            auto *layout = static_cast<QVBoxLayout *>(content->layout());
            addIfAny(layout, SelectionInfoSections::buildProfile(entry->profiles, *entry, *pick, *unit, _context.isWh40k(),
                                                                 _context.profileKeywordAction()));
            // The rules section appears only when the pick carries a rules list, but the rules
            // shown come from the entry.
            if (pick->rules)
                addIfAny(layout, SelectionInfoSections::buildRules(entry->rules, detachmentParent));
            const SelectionEditorContext &context = _context;
            addIfAny(layout, SelectionInfoSections::buildCategoryLinks(
                                 entry->categoryLinks, entry->type, _context.app.sharedRules,
                                 [&context, pick](const QString &keyword) { context.openKeyword(pick, keyword); }));
            // Nested options are built only for a real pick with an id, and are indented 16 px.
            if (!pick->id.isEmpty()) {
                if (QWidget *options = buildSelectionsEntries(entry, pick, parentGroupName)) {
                    options->setContentsMargins(16, 0, 0, 0);
                    layout->addWidget(options);
                }
            }
            return content;
        };
    }
    auto *tile = new SelectionCard(entry->name, SelectionCard::Style::Secondary, open, body,
                                   [this, key](bool isOpen) { _context.setOpen(key, isOpen); });
    tile->setExpansionKey(key);
    tile->setObjectName(QStringLiteral("optionTile"));
    tile->setProperty("optionName", entry->name);
    const qint64 count = SelectionEditorPicks::getAggregateCount(*parent, *pick);
    tile->setProperty("count", count);
    const bool association = AssociationService::entryHasAssociation(*entry);
    // A held-by subtitle is looked up only while this option has no pick id.
    const std::optional<QString> holder = _heldBy(*entry, !pick->id.isEmpty());
    const auto list = _context.list();
    const QString hostLabel = list ? GameProfiles::forSystemId(list->gameSystemId).subfactionHostName : QString();
    if (!hostLabel.isEmpty() && parent->name.contains(hostLabel) && _context.dispositions)
        _addDetachmentSubtitle(tile, entry->name);
    else if (holder)
        tile->setSubtitle(QStringLiteral("In use by ") + *holder);

    SelectionEditorPicks &edits = _context.picks;
    Selection *existing = SelectionEditorPicks::isPlaceholder(*pick) ? nullptr : pick.get();
    // Control precedence: association badge, then single-selection checkbox, then a read-only
    // count for automatic counts, then a stepper.
    if (association) {
        tile->addTrailing(associationBadge(count));
    } else if (edits.hasSingleSelectionConstraint(*entry, *pick, *parent)) {
        tile->setControlArea(kCheckboxArea);
        auto *box = new QCheckBox;
        box->setObjectName(QStringLiteral("choice"));
        const QString pathKey = SelectionEditorPicks::selectionPathKey(*pick);
        const SelectionList children = parent->selections.value_or(SelectionList{});
        // Checked when the pick has an entry id and some child of the parent has the same
        // selection path key.
        box->setChecked(!pick->entryId.isEmpty() && std::any_of(children.begin(), children.end(), [&](const SelectionPtr &child) {
                            return SelectionEditorPicks::selectionPathKey(*child) == pathKey;
                        }));
        box->setEnabled(!holder);
        QObject::connect(box, &QCheckBox::clicked, tile, [&edits, entry, parent, entryLinkId, pick, existing](bool value) {
            edits.handleSingleSelection(entry, *parent, value, entryLinkId, existing);
        });
        tile->addTrailing(box);
    } else if (edits.isAutomaticCount(*entry, *parent, entryLinkId)) {
        tile->setControlArea(kStepperArea);
        tile->addTrailing(countLabel(count, nullptr));
    } else {
        tile->setControlArea(kStepperArea);
        tile->addTrailing(_stepper(entry, parent, pick, count, QString()));
    }

    if (entry->type == u"model") {
        if (!association) {
            if (QWidget *rows = buildAssociationRows(pick))
                tile->addFooter(rows);
        }
        if (QWidget *table = buildLoadoutTable(pick))
            tile->addFooter(table);
    }
    return tile;
}

// With a group id, the title is the name of that group, searched depth-first through the pick's
// shared entry; group links go through the shared groups, and visited stops cycles. Without a
// group id, or when nothing is found, the distinct pick names are joined: "Bolter", "Bolter",
// "Knife" gives "Bolter / Knife".
QString SelectionOptionsBuilder::loadoutSlotTitle(const LoadoutSlot &slot, const Selection &pick) const
{
    if (const std::optional<QString> groupId = slot.groupId()) {
        const Shared<SelectionEntry> shared = _context.app.getSharedEntryForSelection(pick);
        QSet<QString> visited;
        const auto &sharedGroups = *_context.app.sharedSelectionEntryGroups;
        std::function<QString(const SharedList<SelectionEntryGroup> &, const SharedList<EntryLink> &)> search =
            [&](const SharedList<SelectionEntryGroup> &groups, const SharedList<EntryLink> &links) -> QString {
            for (const auto &group : groups) {
                if (group->id == *groupId)
                    return group->name;
                // The id match comes before the visited check, so a group already walked can still
                // be the answer.
                if (visited.contains(group->id))
                    continue;
                visited.insert(group->id);
                const QString found = search(group->selectionEntryGroups.value_or(SharedList<SelectionEntryGroup>{}),
                                             group->entryLinks.value_or(SharedList<EntryLink>{}));
                if (!found.isEmpty())
                    return found;
            }
            for (const auto &link : links) {
                if (link->type != u"selectionEntryGroup")
                    continue;
                // Only the first shared group with the link's target id is searched.
                for (const auto &group : sharedGroups) {
                    if (group->id != link->targetId)
                        continue;
                    const QString found = search(SharedList<SelectionEntryGroup>{group}, {});
                    if (!found.isEmpty())
                        return found;
                    break;
                }
            }
            return {};
        };
        if (shared) {
            const QString title = search(shared->selectionEntryGroups.value_or(SharedList<SelectionEntryGroup>{}),
                                         shared->entryLinks.value_or(SharedList<EntryLink>{}));
            if (!title.isEmpty())
                return title;
        }
    }
    QStringList names;
    for (const auto &item : slot.picks) {
        if (!names.contains(item->name))
            names << item->name;
    }
    return names.join(QStringLiteral(" / "));
}

QWidget *SelectionOptionsBuilder::buildLoadoutTable(const SelectionPtr &pick)
{
    // Only real picks with loadout choices get a table. A change in the table pushes the selected
    // selection back through updateSelectedSelection.
    if (pick->id.isEmpty() || !ModelLoadoutArrangement::hasChoices(*pick))
        return nullptr;
    AppController &app = _context.app;
    auto *table = new ModelLoadoutTable(
        pick, [this, pick](const LoadoutSlot &slot) { return loadoutSlotTitle(slot, *pick); },
        [&app] {
            const auto unit = app.selectedSelection().value();
            if (!unit)
                return;
            SelectionUpdateOptions options;
            options.topLevelSelection = unit.get();
            app.updateSelectedSelection(*unit, options);
        });
    // operator[] creates a default view state for a new pick id, so each pick keeps its own state
    // across rebuilds.
    if (_loadoutStates)
        table->setViewState(&(*_loadoutStates)[pick->id]);
    return table;
}

QWidget *SelectionOptionsBuilder::buildAssociationRows(const SelectionPtr &pick)
{
    const auto unit = _context.unit();
    // Rows need association slots, a real pick with at least one model, and a unit; null comes
    // back when no option applies.
    if (_associationSlots.empty() || pick->id.isEmpty() || pick->number < 1 || !unit)
        return nullptr;
    const std::vector<AssociationOption> options = _associations.optionsForModel(*unit, pick, _associationSlots);
    if (options.empty())
        return nullptr;
    QWidget *rows = column(nullptr, 2);
    rows->setObjectName(QStringLiteral("associationRows"));
    rows->layout()->setContentsMargins(16, 0, 0, 0);
    AppController &app = _context.app;
    const AssociationService &associations = _associations;
    for (const auto &option : options) {
        auto *row = new QWidget(rows);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *name = new QLabel(option.name(), row);
        name->setWordWrap(true);
        name->setStyleSheet(QStringLiteral("color: %1; font-size: 13pt;").arg(AppColors::secondaryText().name()));
        layout->addWidget(name, 1);
        QToolButton *minus = stepButton(QStringLiteral("−"), QStringLiteral("decrement"), row);
        // Minus is enabled only when at least one is assigned, and plus only when some remain.
        minus->setEnabled(option.assigned >= 1);
        QToolButton *plus = stepButton(QStringLiteral("+"), QStringLiteral("increment"), row);
        plus->setEnabled(option.remaining >= 1);
        layout->addWidget(minus);
        layout->addWidget(countLabel(option.assigned, row));
        layout->addWidget(plus);
        // A click changes the assignment on the currently selected selection, then updates it with
        // a rebuild, so the counts and button states refresh.
        auto adjust = [&app, &associations, slot = option.slot, model = option.model](int delta) {
            const auto current = app.selectedSelection().value();
            if (!current)
                return;
            associations.adjustAssignment(*current, slot, *model, delta);
            SelectionUpdateOptions update;
            update.topLevelSelection = current.get();
            update.rebuild = true;
            app.updateSelectedSelection(*current, update);
        };
        QObject::connect(minus, &QToolButton::clicked, row, [adjust] { adjust(-1); });
        QObject::connect(plus, &QToolButton::clicked, row, [adjust] { adjust(1); });
        rows->layout()->addWidget(row);
    }
    return rows;
}

} // namespace kestrine
