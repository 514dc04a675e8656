/*
 * Presents a list's subfaction host selection, the top-level selection named by the game profile's
 * subfactionHostName, which never applies to 40k. build makes two editor tiles, one for the
 * faction and one for the chosen subfactions. Tapping a tile stores that part in the process-wide
 * openedPart and then calls the caller's open callback. partFor and referencePage read that stored
 * part to pick what to show. factionDetails and rulesSection render the host's and its children's
 * profiles as cards, and the faction introduction arrives later from a background task.
 * registerSubfactionHostViews installs one presenter object under both service interfaces.
 */
#include "reference/ui/subfaction_host_views.h"

#include "reference/ui/game_term_description.h"
#include "reference/ui/generic_profile_list.h"
#include "reference/ui/markup_text.h"
#include "reference/ui/reference_widgets.h"

#include "foundation/background_task.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "gamedata/profile.h"
#include "gamedata/selection.h"
#include "reference/catalogue_reference_provider.h"
#include "reference/edition_reference_source.h"
#include "shell/route_names.h"
#include "uikit/app_colors.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kestrine {

namespace {

QWidget *tile(const QString &title, const QString &line, std::function<void()> onTap)
{
    TapRow *row = chevronRow(title, std::move(onTap), nullptr, line);
    row->setObjectName(QStringLiteral("subfactionHostTile"));
    return row;
}

// The chosen children's names in order; a null child list gives an empty list.
QStringList childNames(const Selection &selection)
{
    QStringList names;
    if (selection.selections) {
        for (const SelectionPtr &child : *selection.selections)
            names.append(child->name);
    }
    return names;
}

// True only when the profile list exists and is non-empty. Callers may dereference profiles after
// a true result.
bool hasProfiles(const Selection &selection)
{
    return selection.profiles && !selection.profiles->empty();
}

QCoro::Task<> describeHostTerm(QPointer<QWidget> context, QString term, EditionReferenceSource source)
{
    co_await GameTermDescription::show(context, term, source);
}

// The faction's introduction below the name once it has arrived; nothing when it is empty or
// cannot be read.
QCoro::Task<> showIntroduction(QPointer<QWidget> box, EditionReferenceSource source, QString faction)
{
    // Only catalogue providers supply introductions; any other provider shows nothing.
    const auto catalogue = std::dynamic_pointer_cast<CatalogueReferenceProvider>(source.provider());
    if (!catalogue)
        co_return;
    QString introduction;
    // A failure is logged and leaves the introduction empty, so nothing is inserted.
    try {
        introduction = co_await catalogue->getFactionIntroduction(faction);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Faction introduction failed: "), error);
    }
    // The box may be destroyed while the fetch is awaited; its QPointer is then null.
    if (!box || introduction.isEmpty())
        co_return;
    auto *text = new MarkupText(introduction, TextLook{14, AppColors::primaryText(), QFont::Normal, true});
    text->setObjectName(QStringLiteral("factionIntroduction"));
    // Index 1 puts the text right below the faction name label at index 0, pushing any rules card
    // down. factionDetails gives the box a QVBoxLayout, which this cast relies on.
    static_cast<QVBoxLayout *>(box->layout())->insertWidget(1, text);
}

// One card per group of profiles, each profile an entry with its characteristics as text; a
// tapped term is explained from the source's reference.
QWidget *profileSection(const QString &title, const Selection &selection, bool entriesExpanded,
                        const EditionReferenceSource &source)
{
    auto *card = new CollapsibleCard({{title, RunStyle::bold}}, true);
    card->setObjectName(QStringLiteral("subfactionRules"));
    // Callers check hasProfiles first, so profiles is non-null here.
    for (const ProfilePtr &profile : *selection.profiles) {
        auto *entry = new CollapsibleCard({{profile->name, RunStyle::bold}}, entriesExpanded, nullptr, nullptr, 14);
        styleCard(entry, AppColors::secondaryCardBackground(), AppColors::secondaryCardBorder(), 8);
        QFrame *panel = bodyPanel(entry);
        GenericProfileList::Options options;
        options.untitledProfile = profile.get();
        // A tap after the card is destroyed passes a null context rather than a dangling pointer.
        QPointer<QWidget> context(card);
        options.onTermTap = [context, source](const QString &term) {
            startInBackground(describeHostTerm(context, term, source), QStringLiteral("SubfactionHostRules"));
        };
        panel->layout()->addWidget(new GenericProfileList(ProfileList{profile}, options));
        entry->addBody(panel);
        card->addBody(entry);
    }
    return card;
}

} // namespace

Rx<std::optional<SubfactionHostPart>> &SubfactionHostPresenter::openedPart()
{
    // A function-local static holds one value for the whole process. It stays empty until a tile
    // is tapped.
    static Rx<std::optional<SubfactionHostPart>> part{std::nullopt};
    return part;
}

QString SubfactionHostPresenter::listFaction(const ArmyList &list)
{
    // Only the first force is examined: the loop breaks after it. An empty catalogue name, or no
    // forces at all, falls back to list.catalogue.
    for (const ForcePtr &force : list.forces()) {
        if (!force->catalogueName.isEmpty())
            return force->catalogueName;
        break;
    }
    return list.catalogue;
}

QWidget *SubfactionHostPresenter::build(const ArmyListPtr &list, const SelectionPtr &selection,
                                        const GameProfile &profile, std::function<void()> open, QWidget *parent)
{
    auto *column = new QWidget(parent);
    column->setObjectName(QStringLiteral("subfactionHostTiles"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The part is stored before open runs, so whatever open shows can already read it through
    // partFor or referencePage.
    const auto opener = [open](SubfactionHostPart part) {
        return [open, part] {
            openedPart().setValue(part);
            if (open)
                open();
        };
    };
    const QStringList children = childNames(*selection);
    layout->addWidget(tile(profile.catalogueTerm, listFaction(*list), opener(SubfactionHostPart::faction)));
    // Two children "A" and "B" give "A · B"; no children give "None chosen".
    layout->addWidget(tile(profile.subfactionTerm,
                           children.isEmpty() ? QStringLiteral("None chosen") : children.join(QStringLiteral(" · ")),
                           opener(SubfactionHostPart::subfaction)));
    return column;
}

std::optional<SubfactionHostPart> SubfactionHostPresenter::partFor(const Selection &selection,
                                                                   const GameProfile &profile)
{
    // The stored part is returned only for a selection that is the host.
    return appliesTo(selection, profile) ? openedPart().value() : std::nullopt;
}

std::optional<std::pair<QString, QVariant>> SubfactionHostPresenter::referencePage(const ArmyList &list,
                                                                                  const Selection &selection,
                                                                                  const GameProfile &profile)
{
    if (!appliesTo(selection, profile))
        return std::nullopt;
    const QString faction = listFaction(list);
    const QStringList children = childNames(selection);
    // The detachment page is used only when the subfaction part was opened and a child exists, and
    // then only for the first child. Otherwise the faction page is used, which also covers the
    // case where nothing has been opened yet.
    if (openedPart().value() == SubfactionHostPart::subfaction && !children.isEmpty()) {
        return std::make_pair(routes::referenceDetachment,
                              QVariant(QVariantMap{{QStringLiteral("detachmentName"), children.front()},
                                                   {QStringLiteral("factionName"), faction}}));
    }
    return std::make_pair(routes::referenceFaction, QVariant(QVariantMap{{QStringLiteral("factionName"), faction}}));
}

SelectionPtr SubfactionHostPresenter::hostOf(const ArmyList &list)
{
    const GameProfile profile = GameProfiles::forSystemId(list.gameSystemId);
    // Searches forces and then their top-level selections in order, returning the first whose name
    // matches.
    if (profile.isWh40k() || profile.subfactionHostName.isEmpty())
        return nullptr;
    for (const ForcePtr &force : list.forces()) {
        for (const SelectionPtr &selection : force->selections) {
            if (selection->name == profile.subfactionHostName)
                return selection;
        }
    }
    return nullptr;
}

QWidget *SubfactionHostPresenter::factionDetails(const ArmyListPtr &list, const SelectionPtr &selection)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("subfactionHostFactionDetails"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QString faction = listFaction(*list);
    column->addWidget(plainLabel(faction, TextLook{20, AppColors::primaryText(), QFont::Bold}, box));
    const EditionReferenceSource source = EditionReferenceSource::forSystemId(list->gameSystemId);
    // Here the profile entries start open; rulesSection builds them closed.
    if (hasProfiles(*selection))
        column->addWidget(profileSection(source.terms().factionRules(), *selection, true, source));
    // The box is returned at once; the introduction is inserted once the background task finishes.
    startInBackground(showIntroduction(box, source, faction), QStringLiteral("SubfactionHostFactionDetails"));
    return box;
}

QWidget *SubfactionHostPresenter::rulesSection(const ArmyList &list, QWidget *parent)
{
    const SelectionPtr host = hostOf(list);
    if (!host)
        return nullptr;
    const GameProfile profile = GameProfiles::forSystemId(list.gameSystemId);
    // Returns null unless the host or at least one child has profiles, so no empty box is built.
    bool any = hasProfiles(*host);
    if (host->selections) {
        for (const SelectionPtr &child : *host->selections)
            any = any || hasProfiles(*child);
    }
    if (!any)
        return nullptr;
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("subfactionHostRules"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const EditionReferenceSource source = EditionReferenceSource::forSystemId(list.gameSystemId);
    if (hasProfiles(*host))
        column->addWidget(profileSection(source.terms().factionRules(), *host, false, source));
    if (host->selections) {
        for (const SelectionPtr &child : *host->selections) {
            if (hasProfiles(*child))
                column->addWidget(profileSection(profile.subfactionTerm + QStringLiteral(": ") + child->name, *child, false,
                                                 source));
        }
    }
    return box;
}

void registerSubfactionHostViews()
{
    // One shared presenter serves both service interfaces.
    auto presenter = std::make_shared<SubfactionHostPresenter>();
    Services::replace<SubfactionHostTiles>(presenter);
    Services::replace<SubfactionHostViews>(presenter);
}

} // namespace kestrine
