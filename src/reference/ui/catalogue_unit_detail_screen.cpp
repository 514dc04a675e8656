/*
 * Shows one unit's reference page built from catalogue-derived detail JSON. The constructor sets
 * up a ReferencePageFrame and calls reload, which shows the loading state and runs load in the
 * background. load fetches the detail through the reference tab's provider, stores the terms, the
 * system id and the detail, and then calls present or showFailure. present lays the page out as
 * two DatasheetColumns lists and records every section in _sections for sectionTitles.
 * referenceUnitScreenFor chooses this screen or ReferenceUnitDetailScreen by the tab's reference
 * kind.
 */
#include "reference/ui/catalogue_unit_detail_screen.h"

#include "reference/catalogue_profiles.h"
#include "reference/datasheet_reading.h"
#include "reference/ui/catalogue_reference_widgets.h"
#include "reference/ui/datasheet_sections.h"
#include "reference/ui/generic_profile_list.h"
#include "reference/ui/keyword_chip.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/reference_searchable_body.h"
#include "reference/ui/reference_unit_detail_screen.h"
#include "reference/ui/reference_widgets.h"
#include "reference/ui/styled_text_view.h"

#include "foundation/background_task.h"
#include "foundation/logging_service.h"
#include "foundation/text_utils.h"
#include "uikit/adaptive_layout.h"
#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

namespace {

using DatasheetReading::listOf;
using DatasheetReading::textOf;

// A missing key or a non-object map yields a reference to one static null Json. Callers can then
// test is_null without copying, and the reference stays valid.
const Json &entryOf(const Json &map, const char *key)
{
    static const Json none;
    if (!map.is_object())
        return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

QWidget *profilesView(const Json &profileMaps, bool untitledFirst = false)
{
    ProfileList profiles;
    for (const Profile &profile : catalogueProfilesFrom(profileMaps))
        profiles.push_back(std::make_shared<Profile>(profile));
    GenericProfileList::Options options;
    // Marks the first converted profile as untitled. summary uses this to show the stat line.
    if (untitledFirst && !profiles.empty())
        options.untitledProfile = profiles.front().get();
    return new GenericProfileList(profiles, options);
}

QWidget *prose(const QString &text, bool italic)
{
    // The text is parsed as rich-text markup before it is shown.
    return new StyledTextView(TextUtils::parseRichText(text),
                              TextLook{14, AppColors::secondaryText(), QFont::Normal, italic});
}

// The tag of an option: its points when not 0, else "Default" for the group's default.
std::optional<QString> optionTag(const Json &option, const Json &group, const ReferenceTerms &terms)
{
    // A non-zero integer becomes a "+" tag, so 10 gives "+" followed by terms.points(10). A value
    // of 0 falls through to the default check.
    const Json &points = entryOf(option, "points");
    if (points.is_number_integer() && DatasheetReading::wholeNumber(points) != 0)
        return QStringLiteral("+") + terms.points(int(DatasheetReading::wholeNumber(points)));
    const Json &id = entryOf(option, "id");
    // A null id never matches, so an option without an id is not marked "Default", even when the
    // group's defaultOptionId is null too.
    if (!id.is_null() && id == entryOf(group, "defaultOptionId"))
        return QStringLiteral("Default");
    return std::nullopt;
}

CatalogueOptionTile *optionTile(const Json &option, const Json &group, const ReferenceTerms &terms)
{
    const Json &id = entryOf(option, "id");
    // The tile starts closed. entryId is set only when the option's id is a string, so a numeric
    // id gives none.
    return new CatalogueOptionTile({textOf(option, "name"), optionTag(option, group, terms),
                                    textOf(option, "restriction"), listOf(option, "profiles"), false,
                                    id.is_string() ? std::optional(textOf(option, "id")) : std::nullopt});
}

} // namespace

CatalogueUnitDetailScreen::CatalogueUnitDetailScreen(Unit unit, QString initialQuery, bool embedded, QWidget *parent)
    : QWidget(parent)
    , _unit(std::move(unit))
{
    setObjectName(QStringLiteral("catalogueUnitPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ReferencePageFrame::Search search{{}, std::move(initialQuery), nullptr, 1280};
    // The priority faction starts from the unit record. present later replaces it with
    // factionName(), which prefers the detail's value.
    search.priorityFaction = textOf(_unit.data, "factionName");
    _frame = new ReferencePageFrame(_unit.name, embedded, std::move(search), this);
    layout->addWidget(_frame);
    reload();
}

void CatalogueUnitDetailScreen::reload()
{
    _loading = true;
    _frame->showLoading();
    startInBackground(load(), QStringLiteral("CatalogueUnitDetail"));
}

QCoro::Task<> CatalogueUnitDetailScreen::load()
{
    // Every access after the co_await goes through self, because the screen may be deleted while
    // the fetch runs.
    QPointer<CatalogueUnitDetailScreen> self(this);
    const QString unitId = _unit.id;
    QString failure;
    try {
        const EditionReferenceSource source = ReferenceSourceResolver::forReferenceTab();
        std::shared_ptr<ReferenceDataProvider> provider = source.provider();
        Json detail = co_await provider->getUnitDetails(unitId);
        if (!self)
            co_return;
        self->_terms = source.terms();
        self->_systemId = source.systemId().value_or(QString());
        // A detail that is not an object becomes an empty object. The empty check then treats it
        // like a missing reference.
        self->_detail = detail.is_object() ? std::move(detail) : Json::object();
        self->_loading = false;
        if (self->_detail.empty()) {
            self->showFailure(QStringLiteral("No reference found for ") + self->_unit.name + u'.');
            co_return;
        }
        self->present();
        co_return;
    } catch (const std::exception &error) {
        // Only the message is kept; logging and the failure view follow the try block.
        failure = QString::fromUtf8(error.what());
    }
    LoggingService::error(QStringLiteral("Error loading unit reference: ") + failure);
    if (!self)
        co_return;
    self->_loading = false;
    // The error text goes only to the log, and the screen shows a generic message.
    self->showFailure(QStringLiteral("Failed to load this unit."));
}

void CatalogueUnitDetailScreen::showFailure(const QString &message)
{
    QPointer<CatalogueUnitDetailScreen> self(this);
    // The retry reloads only when the screen still exists.
    _frame->showError(message, [self] {
        if (self)
            self->reload();
    });
}

QString CatalogueUnitDetailScreen::factionName() const
{
    // The detail's factionName is used when it is present and not null; otherwise the unit
    // record's is used.
    if (!entryOf(_detail, "factionName").is_null())
        return textOf(_detail, "factionName");
    return textOf(_unit.data, "factionName");
}

void CatalogueUnitDetailScreen::present()
{
    _frame->searchBody()->setPriorityFaction(factionName());
    const Json *statLine = nullptr;
    const QString name = textOf(_detail, "name");
    // The stat line is the first object profile named like the unit. summary shows it, and
    // profileSections skips it by address.
    for (const Json &profile : listOf(_detail, "profiles")) {
        if (profile.is_object() && !entryOf(profile, "name").is_null() && textOf(profile, "name") == name) {
            statLine = &profile;
            break;
        }
    }
    QList<QWidget *> first{summary(statLine)};
    first += profileSections(statLine);
    QList<QWidget *> second = optionSections();
    if (QWidget *section = lore())
        second.append(section);
    // _sections is cleared before it is refilled, so a repeated present does not add sections
    // twice.
    _sections.clear();
    for (QWidget *section : first + second)
        _sections.append(section);
    auto *columns = new DatasheetColumns(first, second, QMarginsF(), 0);
    columns->setObjectName(QStringLiteral("catalogueUnitColumns"));
    columns->setStyleSheet(DatasheetSections::styleSheet());
    _frame->showFullContent(columns);
}

QWidget *CatalogueUnitDetailScreen::summary(const Json *statLine)
{
    auto *card = new CardFrame;
    card->setObjectName(QStringLiteral("catalogueUnitSummary"));
    styleCard(card, AppColors::cardBackground(), AppColors::cardBorder(), 12);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    auto *chips = new QWidget(card);
    // Holds the category badge, the points badge and one chip per keyword.
    auto *flow = new FlowLayout(chips, 6);
    const QString category = textOf(_detail, "category");
    if (!category.isEmpty())
        flow->addWidget(smallBadge(category));
    const Json &points = entryOf(_detail, "points");
    if (points.is_number_integer()) {
        QLabel *badge = smallBadge(_terms.points(int(DatasheetReading::wholeNumber(points))));
        badge->setObjectName(QStringLiteral("pointsChip"));
        flow->addWidget(badge);
    }
    for (const Json &item : listOf(_detail, "keywords")) {
        const QString keyword = textOf(item);
        QPointer<CatalogueUnitDetailScreen> self(this);
        // The chip's address is unknown when the callback is made, so a shared handle is filled in
        // after construction. The callback runs only while both the screen and the chip exist.
        auto handle = std::make_shared<QPointer<QWidget>>();
        auto *chip = new KeywordChip(keyword, factionName(), [self, handle, keyword] {
            if (self && *handle)
                self->keywordTapped(*handle, keyword);
        });
        *handle = chip;
        flow->addWidget(chip);
    }
    // An empty chip row is deleted so that it leaves no blank gap.
    if (flow->count() > 0)
        layout->addWidget(chips);
    else
        delete chips;
    const QString tagline = textOf(_detail, "tagline");
    if (!tagline.isEmpty())
        layout->addWidget(prose(tagline, true));
    if (statLine)
        layout->addWidget(profilesView(Json::array({*statLine}), true));
    return card;
}

void CatalogueUnitDetailScreen::keywordTapped(QWidget *chip, const QString &keyword)
{
    // Passes the faction name, so that faction's search hits come first.
    startInBackground(explainOrSearchReferenceTerm(chip, keyword, factionName()), QStringLiteral("CatalogueUnitDetail"));
}

QList<QWidget *> CatalogueUnitDetailScreen::profileSections(const Json *statLine)
{
    QStringList types;
    QList<Json> groups;
    // Groups profiles by typeName, in the order the types first appear. For example, the types
    // Weapon, Ability, Weapon give a Weapon card of two and an Ability card of one.
    for (const Json &profile : listOf(_detail, "profiles")) {
        if (!profile.is_object() || &profile == statLine)
            continue;
        const QString type = textOf(profile, "typeName");
        qsizetype at = types.indexOf(type);
        if (at < 0) {
            types.append(type);
            groups.append(Json::array());
            at = types.size() - 1;
        }
        groups[at].push_back(profile);
    }
    QList<QWidget *> sections;
    for (qsizetype i = 0; i < types.size(); ++i) {
        // Profiles with an empty type are titled "Profiles".
        const QString title = types[i].isEmpty() ? QStringLiteral("Profiles") : types[i];
        sections.append(DatasheetSections::sectionCard(title, profilesView(groups[i])));
    }
    return sections;
}

QList<QWidget *> CatalogueUnitDetailScreen::optionSections()
{
    QList<QWidget *> sections;
    for (const Json &group : listOf(_detail, "optionGroups")) {
        if (!group.is_object())
            continue;
        const std::optional<QString> title = DatasheetReading::optionGroupTitle(group, _terms.profile.enhancementTerm);
        // A group for which optionGroupTitle yields no title is left out entirely.
        if (!title)
            continue;
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // Options that are not objects are skipped, and a group without options still gets an
        // empty card.
        for (const Json &option : listOf(group, "options")) {
            if (option.is_object())
                layout->addWidget(optionTile(option, group, _terms));
        }
        sections.append(DatasheetSections::sectionCard(*title, content));
    }
    return sections;
}

QWidget *CatalogueUnitDetailScreen::lore()
{
    const QString text = textOf(_detail, "lore");
    // An empty lore text gives null, and present then adds no section.
    if (text.isEmpty())
        return nullptr;
    return DatasheetSections::sectionCard(QStringLiteral("Lore"), prose(text, true));
}

QStringList CatalogueUnitDetailScreen::sectionTitles() const
{
    QStringList titles;
    for (const QPointer<QWidget> &section : _sections) {
        // Only CollapsibleCard sections add a title. A deleted section's null pointer fails the
        // cast.
        if (auto *card = qobject_cast<CollapsibleCard *>(section.data()))
            titles.append(card->title());
    }
    return titles;
}

QWidget *referenceUnitScreenFor(const Unit &unit, const QString &initialQuery, bool embedded)
{
    // The reference kind is read once, when the screen is created.
    if (ReferenceSourceResolver::forReferenceTab().kind() == ReferenceKind::catalogueDerived)
        return new CatalogueUnitDetailScreen(unit, initialQuery, embedded);
    return new ReferenceUnitDetailScreen(unit, initialQuery, embedded);
}

} // namespace kestrine
