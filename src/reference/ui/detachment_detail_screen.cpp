/*
 * Builds the reference page of one detachment. Navigation arguments are parsed into Arguments, and
 * the constructor wraps a ReferencePageFrame and starts a load at once. The static load coroutine
 * gathers lore, rules, enhancements, stratagems and unique keywords from the reference provider
 * into a DetachmentPageData. run hands that task, the frame and present to loadPage, and present
 * turns the data into cards inside one content widget before giving it to the frame. The first
 * enhancement widget matching the highlight name is kept in _highlighted and scrolled to after the
 * content is shown.
 */
#include "reference/ui/detachment_detail_screen.h"

#include "reference/ui/catalogue_reference_widgets.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_widgets.h"
#include "reference/ui/rules_views.h"
#include "reference/ui/weapon_table.h"

#include "foundation/background_task.h"
#include "foundation/logging_service.h"
#include "foundation/text_utils.h"
#include "reference/catalogue_reference_provider.h"
#include "uikit/app_colors.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Returns the value under key only when it is held as a QString. A missing key or a value of
// another type, such as a number, gives an empty string, which argumentsOf treats as absent.
QString mapText(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// A "type" of "support" picks the attached-to wording and anything else picks the lead wording;
// the string entries of "names" are joined with commas. A non-object group, or one without a names
// array, still gives the prefix followed by a space; non-string names are skipped. Both prefixes
// end in a colon, and enhancementEntry relies on that colon to bold the prefix.
QString attachGroupText(const Json &group)
{
    const bool support = group.is_object() && group.value("type", std::string()) == "support";
    QStringList names;
    if (group.is_object() && group.contains("names") && group["names"].is_array()) {
        for (const Json &name : group["names"]) {
            if (name.is_string())
                names.append(QString::fromStdString(name.get<std::string>()));
        }
    }
    return (support ? QStringLiteral("The bearer can be attached to:") : QStringLiteral("The bearer can lead:"))
           + QLatin1Char(' ') + names.join(QStringLiteral(", "));
}

} // namespace

// The arguments are stored before the frame is built because the frame takes the detachment name
// as its title and the faction name as its context. reload comes last because run needs _frame to
// exist.
ReferenceDetachmentDetailScreen::ReferenceDetachmentDetailScreen(Arguments arguments, bool embedded, QWidget *parent)
    : QWidget(parent)
    , _arguments(std::move(arguments))
{
    setObjectName(QStringLiteral("referenceDetachmentPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _frame = new ReferencePageFrame(_arguments.detachmentName, embedded, {_arguments.factionName, {}, nullptr}, this);
    layout->addWidget(_frame);
    reload();
}

// A plain string is taken as the detachment name, and a map fills all four fields through mapText;
// any other type leaves every field empty. Example: {"detachmentName": 3} gives an empty name and
// so nullopt, while a map with only a name keeps the three other fields empty, meaning no
// highlight and no faction.
std::optional<ReferenceDetachmentDetailScreen::Arguments> ReferenceDetachmentDetailScreen::argumentsOf(
    const QVariant &arguments)
{
    Arguments result;
    if (arguments.typeId() == QMetaType::QString) {
        result.detachmentName = arguments.toString();
    } else if (arguments.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = arguments.toMap();
        result.detachmentName = mapText(map, "detachmentName");
        result.highlightStratagemName = mapText(map, "highlightStratagemName");
        result.highlightEnhancementName = mapText(map, "highlightEnhancementName");
        result.factionName = mapText(map, "factionName");
    }
    if (result.detachmentName.isEmpty())
        return std::nullopt;
    return result;
}

// The screen is created without a parent, so the caller takes ownership; null comes back when the
// arguments hold no detachment name.
ReferenceDetachmentDetailScreen *ReferenceDetachmentDetailScreen::fromArguments(const QVariant &arguments,
                                                                                bool embedded)
{
    std::optional<Arguments> parsed = argumentsOf(arguments);
    return parsed ? new ReferenceDetachmentDetailScreen(*parsed, embedded) : nullptr;
}

void ReferenceDetachmentDetailScreen::reload()
{
    // Each call starts a fresh run; nothing here cancels or waits for an earlier one.
    startInBackground(run(), QStringLiteral("ReferenceDetachmentDetail"));
}

// Static, so it needs no widget: it reads everything from the given source and returns plain data.
// Lore is fetched only when the provider is a CatalogueReferenceProvider; otherwise it stays the
// empty object DetachmentPageData starts with. The four provider calls are awaited one after
// another, and an exception from any of them propagates out of the task.
QCoro::Task<DetachmentPageData> ReferenceDetachmentDetailScreen::load(EditionReferenceSource source,
                                                                       QString detachmentName)
{
    DetachmentPageData data;
    std::shared_ptr<ReferenceDataProvider> provider = source.provider();
    data.terms = source.terms();
    data.catalogue = provider->isCatalogueDerived();
    if (const auto catalogue = std::dynamic_pointer_cast<CatalogueReferenceProvider>(provider))
        data.lore = co_await catalogue->getSubfactionLore(detachmentName);
    data.rules = co_await provider->getDetachmentRules(detachmentName);
    data.enhancements = co_await provider->getEnhancementsByDetachment(detachmentName);
    data.stratagems = co_await provider->getStratagemsByDetachment(detachmentName);
    data.keywords = co_await provider->getDetachmentUniqueKeywords(detachmentName);
    co_return data;
}

QCoro::Task<> ReferenceDetachmentDetailScreen::run()
{
    // The source is resolved each time run is called, so every reload follows whatever game the
    // reference tab points at then.
    return loadPage(this, &ReferenceDetachmentDetailScreen::present, _frame,
                    load(ReferenceSourceResolver::forReferenceTab(), _arguments.detachmentName),
                    QStringLiteral("detachment data"));
}

void ReferenceDetachmentDetailScreen::present(const DetachmentPageData &data)
{
    // Cleared first so a highlight from an earlier presentation cannot survive a reload;
    // upgradesCard or enhancementEntry set it again for the first match.
    _highlighted = nullptr;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Only a string "philosophy" inside an object lore is shown; any other shape leaves the prose
    // out.
    const QString philosophy = data.lore.is_object() && data.lore.contains("philosophy") && data.lore["philosophy"].is_string()
                                   ? QString::fromStdString(data.lore["philosophy"].get<std::string>())
                                   : QString();
    if (!philosophy.isEmpty())
        column->addWidget(new ReferenceProse(philosophy, true, QMargins(0, 8, 0, 8)));
    // The rules widget is added when there are rules or keywords, so a detachment with only unique
    // keywords still gets it.
    if (!data.rules.isEmpty() || !data.keywords.isEmpty())
        column->addWidget(detachmentRulesWidget(data.rules, data.keywords, _arguments.factionName,
                                                data.terms.subfactionRules()));
    // Catalogue-derived games show enhancements as option tiles in a section card, while the other
    // games get one collapsible card holding an entry per enhancement.
    if (data.catalogue && !data.enhancements.isEmpty()) {
        column->addWidget(upgradesCard(data));
    } else if (!data.enhancements.isEmpty()) {
        auto *card = new CollapsibleCard({{QStringLiteral("Enhancements"), RunStyle::bold}}, true);
        card->setObjectName(QStringLiteral("enhancementsCard"));
        for (const Enhancement &enhancement : data.enhancements)
            card->addBody(enhancementEntry(enhancement));
        column->addWidget(card);
    }
    if (!data.stratagems.isEmpty()) {
        // The stratagem name to highlight and the text-cleaning function are passed to
        // StratagemsWidget. The screen holds that widget in a QPointer, so the accessor returns
        // null once it is destroyed.
        _stratagems = new StratagemsWidget(data.stratagems, &TextUtils::cleanTextForDisplay,
                                           _arguments.highlightStratagemName);
        column->addWidget(_stratagems);
    }
    _frame->showContent(content);
    // A zero-length timer defers the scroll to the next pass of the event loop, after showContent
    // has returned. The QPointer skips the scroll if the screen is gone by then, and _highlighted
    // may still be null when no name matched.
    if (!_arguments.highlightEnhancementName.isEmpty() && !data.enhancements.isEmpty()) {
        QPointer<ReferenceDetachmentDetailScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->_highlighted)
                scrollIntoView(self->_highlighted);
        });
    }
}

// Builds one tile per enhancement and marks each tile whose raw name equals the highlight name;
// only the first marked tile becomes _highlighted. Unlike enhancementEntry, this compares the name
// without cleaning it.
QWidget *ReferenceDetachmentDetailScreen::upgradesCard(const DetachmentPageData &data)
{
    QList<QWidget *> tiles;
    for (const Enhancement &upgrade : data.enhancements) {
        const bool highlighted = !_arguments.highlightEnhancementName.isEmpty()
                                 && upgrade.name == _arguments.highlightEnhancementName;
        CatalogueOptionTile *tile = CatalogueOptionTile::upgrade(upgrade, data.terms, highlighted, true);
        if (highlighted && !_highlighted)
            _highlighted = tile;
        tiles.append(tile);
    }
    auto *card = new ReferenceSectionCard(data.terms.upgrades(), tiles, true);
    card->setObjectName(QStringLiteral("enhancementsCard"));
    return card;
}

// The name is cleaned for display before it is compared, so the highlight must be given in cleaned
// form. A highlighted entry gets the accent border, and the points badge appears only when a base
// cost is set. The description, the weapon table and each attach group go into separate body
// panels, each skipped when empty.
QWidget *ReferenceDetachmentDetailScreen::enhancementEntry(const Enhancement &enhancement)
{
    const QString name = TextUtils::cleanTextForDisplay(enhancement.name);
    const bool highlighted = !_arguments.highlightEnhancementName.isEmpty()
                             && name == _arguments.highlightEnhancementName;
    QLabel *points = enhancement.basePointsCost
                         ? smallBadge(QString::number(*enhancement.basePointsCost) + QStringLiteral(" pts"))
                         : nullptr;
    auto *entry = new CollapsibleCard({{name, RunStyle::bold}}, highlighted, nullptr, points, 14);
    entry->setObjectName(QStringLiteral("enhancementEntry"));
    styleCard(entry, AppColors::secondaryCardBackground(),
              highlighted ? AppColors::accentColor() : AppColors::secondaryCardBorder(), 8);
    if (enhancement.description && !enhancement.description->isEmpty()) {
        QFrame *panel = bodyPanel(entry);
        panel->layout()->addWidget(new StyledTextView(TextUtils::parseRichText(*enhancement.description), TextLook{14}));
        entry->addBody(panel);
    }
    if (!enhancement.weapons.isEmpty()) {
        QFrame *panel = bodyPanel(entry);
        panel->layout()->addWidget(new ReferenceWeaponTable(enhancement.weapons));
        entry->addBody(panel);
    }
    for (const Json &group : enhancement.attachGroups) {
        QFrame *panel = bodyPanel(entry);
        const QString text = attachGroupText(group);
        // indexOf gives -1 when there is no colon, so adding one gives 0 and nothing is bolded.
        // With "The bearer can lead: A, B" the split falls just after the colon, bolding the
        // prefix and leaving " A, B" plain.
        const qsizetype colon = text.indexOf(QLatin1Char(':')) + 1;
        panel->layout()->addWidget(new StyledTextView({{text.left(colon), RunStyle::bold}, {text.mid(colon), std::nullopt}},
                                                      TextLook{14}));
        entry->addBody(panel);
    }
    if (highlighted && !_highlighted)
        _highlighted = entry;
    return entry;
}

} // namespace kestrine
