/*
 * Builds the reference page of one faction. fromArguments parses navigation arguments, and the
 * constructor wraps a ReferencePageFrame and starts loading. The static load coroutine collects
 * rules, detachments and units into a FactionPageData, and present turns that data into cards once
 * loadPage calls it. Catalogue-derived games take their own branch in both load and present,
 * adding units by category and faction-wide upgrades. Other games get detachment points,
 * disposition labels, and units with repeats removed, sorted and split into regular and Legends
 * lists.
 */
#include "reference/ui/faction_detail_screen.h"

#include "reference/ui/catalogue_reference_widgets.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_widgets.h"
#include "reference/ui/rules_views.h"

#include "foundation/background_task.h"
#include "foundation/logging_service.h"
#include "reference/catalogue_reference_provider.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "uikit/app_colors.h"

#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// A plain string answers only the empty key, so a string argument never supplies a highlight name.
// Otherwise the key is looked up in the map form; toMap on a non-map variant gives an empty map,
// so the result is then empty, as it is for non-string values.
QString textArgument(const QVariant &arguments, const QString &key)
{
    if (arguments.typeId() == QMetaType::QString)
        return key.isEmpty() ? arguments.toString() : QString();
    const QVariantMap map = arguments.toMap();
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QLabel *emptyText(const QString &text)
{
    return plainLabel(text, TextLook{14, AppColors::secondaryText()});
}

} // namespace

// The faction name serves both as the frame's title and as its faction context. reload runs last,
// after _frame exists.
ReferenceFactionDetailScreen::ReferenceFactionDetailScreen(QString factionName, QString highlightUpgradeName,
                                                           bool embedded, QWidget *parent)
    : QWidget(parent)
    , _factionName(std::move(factionName))
    , _highlightUpgradeName(std::move(highlightUpgradeName))
{
    setObjectName(QStringLiteral("referenceFactionPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _frame = new ReferencePageFrame(_factionName, embedded, {_factionName, {}, nullptr}, this);
    layout->addWidget(_frame);
    reload();
}

// The name is read directly from a string argument, or else from the map's "factionName", and an
// empty name returns null. The highlight comes only from the map form, and the screen has no
// parent, so the caller owns it.
ReferenceFactionDetailScreen *ReferenceFactionDetailScreen::fromArguments(const QVariant &arguments, bool embedded)
{
    QString name = arguments.typeId() == QMetaType::QString ? arguments.toString()
                                                            : textArgument(arguments, QStringLiteral("factionName"));
    if (name.isEmpty())
        return nullptr;
    return new ReferenceFactionDetailScreen(name, textArgument(arguments, QStringLiteral("highlightUpgradeName")),
                                            embedded);
}

void ReferenceFactionDetailScreen::reload()
{
    startInBackground(run(), QStringLiteral("ReferenceFactionDetail"));
}

// Army rules and detachments are fetched for every game. Catalogue-derived games then return
// early, so detachmentPoints, dispositions and legendsUnits stay empty for them. In that branch
// units are requested with false and kept in provider order, and the category, upgrade and
// introduction calls happen only when the provider is a CatalogueReferenceProvider.
QCoro::Task<FactionPageData> ReferenceFactionDetailScreen::load(EditionReferenceSource source, QString factionName)
{
    FactionPageData data;
    std::shared_ptr<ReferenceDataProvider> provider = source.provider();
    data.terms = source.terms();
    data.catalogue = provider->isCatalogueDerived();
    data.armyRules = co_await provider->getArmyRulesByFaction(factionName);
    data.detachments = co_await provider->getDetachmentsByFaction(factionName);
    if (data.catalogue) {
        data.units = co_await provider->getUnitsByFaction(factionName, false);
        if (const auto catalogue = std::dynamic_pointer_cast<CatalogueReferenceProvider>(provider)) {
            data.categories = co_await catalogue->getUnitCategories(factionName);
            const QList<Enhancement> upgrades = co_await catalogue->getUpgradesByFaction(factionName);
            for (const Enhancement &upgrade : upgrades) {
                // Only upgrades with an empty detachmentId are kept as faction-wide; those with
                // one are dropped here.
                if (upgrade.detachmentId.isEmpty())
                    data.upgrades.append(upgrade);
            }
            data.introduction = co_await catalogue->getFactionIntroduction(factionName);
        }
        co_return data;
    }
    data.detachmentPoints = co_await provider->getDetachmentPoints(factionName);
    data.dispositions = co_await provider->getDetachmentDispositionLabels();
    // The other games request units with true and may get the same id more than once; the first
    // copy of each id is kept, so ids A, B, A give A, B.
    QList<Unit> units = co_await provider->getUnitsByFaction(factionName, true);
    QSet<QString> seen;
    QList<Unit> unique;
    for (const Unit &unit : units) {
        if (seen.contains(unit.id))
            continue;
        seen.insert(unit.id);
        unique.append(unit);
    }
    // stable_sort keeps provider order among equal names, and the split afterwards preserves
    // order, so both units and legendsUnits end up sorted by name.
    std::stable_sort(unique.begin(), unique.end(), [](const Unit &a, const Unit &b) { return a.name < b.name; });
    for (const Unit &unit : unique)
        (unit.isLegends() ? data.legendsUnits : data.units).append(unit);
    co_return data;
}

QCoro::Task<> ReferenceFactionDetailScreen::run()
{
    return loadPage(this, &ReferenceFactionDetailScreen::present, _frame,
                    load(ReferenceSourceResolver::forReferenceTab(), _factionName), QStringLiteral("faction data"));
}

void ReferenceFactionDetailScreen::present(const FactionPageData &data)
{
    // Cleared first so a tile from an earlier run does not remain; addCatalogueSections sets it
    // again.
    _highlighted = nullptr;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!data.introduction.isEmpty())
        column->addWidget(new ReferenceProse(data.introduction, false, QMargins(0, 8, 0, 8)));
    if (!data.armyRules.isEmpty())
        column->addWidget(armyRulesWidget(data.armyRules, data.terms.factionRules()));
    // Whether the detachments card appears depends on the terms, not on the data. With no
    // detachments listed, the card shows an empty-state line built from the lowercased subfaction
    // term.
    if (data.terms.hasSubfactions()) {
        auto *card = new CollapsibleCard({{data.terms.subfactions(), RunStyle::bold}}, true);
        card->setObjectName(QStringLiteral("detachmentsCard"));
        styleCard(card, AppColors::cardBackground(), AppColors::cardBorder());
        if (data.detachments.isEmpty())
            card->addBody(emptyText(QStringLiteral("No ") + data.terms.subfactions().toLower() + QStringLiteral(" found")));
        // Copied so each row's callback captures the faction name by value rather than this. The
        // map sent to the detachment route carries both names under the keys that screen's
        // argumentsOf reads.
        const QString faction = _factionName;
        for (const QString &detachment : data.detachments) {
            QWidget *badge = nullptr;
            // The points badge appears only for detachments present in detachmentPoints. The
            // subtitle joins the disposition labels, so ["A", "B"] gives "A or B", and it is empty
            // when none are listed.
            if (data.detachmentPoints.contains(detachment))
                badge = smallBadge(QString::number(data.detachmentPoints.value(detachment)) + QStringLiteral(" DP"));
            const QString subtitle = data.dispositions.value(detachment).join(QStringLiteral(" or "));
            card->addBody(chevronRow(detachment, [detachment, faction] {
                NavigationService::toNamed(routes::referenceDetachment,
                                           QVariant(QVariantMap{{QStringLiteral("detachmentName"), detachment},
                                                                {QStringLiteral("factionName"), faction}}));
            }, nullptr, subtitle, nullptr, badge));
        }
        column->addWidget(card);
    }
    if (data.catalogue) {
        addCatalogueSections(column, data);
    } else {
        // The Units card is always added with expanded true, even when empty; the Legends card is
        // added only when there are Legends units, with expanded false.
        column->addWidget(unitsCard(QStringLiteral("Units"), data.units, true));
        if (!data.legendsUnits.isEmpty())
            column->addWidget(unitsCard(QStringLiteral("Legends Units"), data.legendsUnits, false));
    }
    _frame->showContent(content);
    // Scrolling is scheduled only when a tile actually matched. The zero timer lets showContent
    // take effect first, and the QPointer skips the scroll if the screen is gone.
    if (_highlighted) {
        QPointer<ReferenceFactionDetailScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->_highlighted)
                scrollIntoView(self->_highlighted);
        });
    }
}

// Units by category are always added for catalogue games, but the upgrades card is skipped when
// there are no upgrades. The card's flag is true whenever a highlight name was given, whether or
// not any tile matched it.
void ReferenceFactionDetailScreen::addCatalogueSections(QLayout *column, const FactionPageData &data)
{
    column->addWidget(new CatalogueUnitsByType(data.categories, data.units, data.terms));
    if (data.upgrades.isEmpty())
        return;
    QList<QWidget *> tiles;
    for (const Enhancement &upgrade : data.upgrades) {
        const bool highlighted = !_highlightUpgradeName.isEmpty() && upgrade.name == _highlightUpgradeName;
        CatalogueOptionTile *tile = CatalogueOptionTile::upgrade(upgrade, data.terms, highlighted);
        if (highlighted && !_highlighted)
            _highlighted = tile;
        tiles.append(tile);
    }
    auto *card = new ReferenceSectionCard(data.terms.upgrades(), tiles, !_highlightUpgradeName.isEmpty());
    card->setObjectName(QStringLiteral("upgradesCard"));
    column->addWidget(card);
}

// Each row captures the whole Unit in a QVariant, so the unit route receives the record itself
// rather than just a name.
QWidget *ReferenceFactionDetailScreen::unitsCard(const QString &title, const QList<Unit> &units, bool expanded)
{
    auto *card = new CollapsibleCard({{title, RunStyle::bold}}, expanded);
    card->setObjectName(QStringLiteral("unitsCard"));
    styleCard(card, AppColors::cardBackground(), AppColors::cardBorder());
    if (units.isEmpty())
        card->addBody(emptyText(QStringLiteral("No units found")));
    for (const Unit &unit : units) {
        const QVariant argument = QVariant::fromValue(unit);
        card->addBody(chevronRow(unit.name, [argument] { NavigationService::toNamed(routes::referenceUnit, argument); }));
    }
    return card;
}

} // namespace kestrine
