/*
 * Builds the widgets of catalogue-derived reference pages: collapsible section cards, prose boxes,
 * profile lists, chips, rows, tags, option tiles and unit lists grouped by category. Term taps go
 * through describeReferenceTerm, which resolves the reference tab's source at each call and asks
 * GameTermDescription to show the term. explainOrSearchReferenceTerm falls back to a search in the
 * enclosing ReferenceSearchScope when nothing was shown. CatalogueOptionTile and
 * CatalogueUnitsByType are assembled from ReferenceRow, ReferenceTag and ReferenceProfiles, and
 * read their texts from the records' JSON with jsonText. Tap handlers start coroutines in the
 * background holding a QPointer to the widget, and explainOrSearchReferenceTerm checks that
 * pointer before it searches.
 */
#include "reference/ui/catalogue_reference_widgets.h"

#include "reference/ui/game_term_description.h"
#include "reference/ui/generic_profile_list.h"
#include "reference/ui/markup_text.h"
#include "reference/ui/qv_reference_look.h"
#include "reference/ui/reference_search_scope.h"

#include "foundation/background_task.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "reference/catalogue_profiles.h"
#include "reference/reference_search_result.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "uikit/app_colors.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Drops the shown flag of describeReferenceTerm, so the term-tap handler of ReferenceProfiles has
// a plain Task<> to start.
QCoro::Task<> explainTerm(QPointer<QWidget> view, QString term)
{
    co_await describeReferenceTerm(view, term);
}

// A string value is returned as it is. A missing key, a non-object and null all give an empty
// string. Any other value gives its JSON text, so a number 15 gives "15".
QString jsonText(const Json &data, const char *key)
{
    if (!data.is_object() || !data.contains(key))
        return {};
    const Json &value = data.at(key);
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

// The texts of a list-item row in the dark text colour (the theme's style sheet colours labels).
void useDarkText(QWidget *row)
{
    // The colour is written as #AARRGGBB through HexArgb, so its alpha is kept. The rule reaches
    // every QLabel inside the row.
    row->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppColors::darkText().name(QColor::HexArgb)));
}

QString keywordText(const Json &keyword)
{
    // A keyword that is not a string shows as its JSON text, so it is not dropped.
    return keyword.is_string() ? QString::fromStdString(keyword.get<std::string>()) : QString::fromStdString(keyword.dump());
}

// Builds a tappable row for one unit: its bold name, a points tag when data.points is an integer,
// a comma-joined keyword line when it has keywords, and a trailing chevron. The unit is wrapped in
// a QVariant once, and the tap navigates to the unit reference route with that value.
TapRow *unitTile(const Unit &unit, const ReferenceTerms &terms)
{
    const QVariant argument = QVariant::fromValue(unit);
    auto *tile = new TapRow([argument] { NavigationService::toNamed(routes::referenceUnit, argument); });
    tile->setObjectName(QStringLiteral("catalogueUnitRow"));
    useDarkText(tile);
    auto *layout = new QHBoxLayout(tile);
    layout->setContentsMargins(12, 8, 8, 8);
    layout->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(plainLabel(unit.name, TextLook{13, AppColors::darkText(), QFont::Bold}, tile), 1);
    // A missing points entry becomes a null Json, which fails the integer test, so no tag appears.
    // A fractional value such as 95.5 also shows no tag.
    const Json points = unit.data.is_object() && unit.data.contains("points") ? unit.data.at("points") : Json();
    if (points.is_number_integer())
        titleRow->addWidget(new ReferenceTag(terms.points(points.get<int>()), tile), 0, Qt::AlignVCenter);
    texts->addLayout(titleRow);
    QStringList keywords;
    if (unit.data.is_object() && unit.data.contains("keywords") && unit.data.at("keywords").is_array()) {
        for (const Json &keyword : unit.data.at("keywords"))
            keywords.append(keywordText(keyword));
    }
    // A unit without keywords gets no subtitle label at all, not an empty one.
    if (!keywords.isEmpty()) {
        QLabel *subtitle = plainLabel(keywords.join(QStringLiteral(", ")), TextLook{12, AppColors::darkText()}, tile);
        subtitle->setObjectName(QStringLiteral("unitKeywords"));
        texts->addWidget(subtitle);
    }
    layout->addLayout(texts, 1);
    layout->addWidget(plainLabel(QStringLiteral("›"), TextLook{20, AppColors::darkText()}, tile, false));
    return tile;
}

} // namespace

QCoro::Task<bool> describeReferenceTerm(QPointer<QWidget> context, QString term)
{
    // The source is resolved on each call and is not held between calls.
    EditionReferenceSource source = ReferenceSourceResolver::forReferenceTab();
    const bool shown = co_await GameTermDescription::show(context, term, source);
    co_return shown;
}

QCoro::Task<> explainOrSearchReferenceTerm(QPointer<QWidget> view, QString keyword, QString priorityFaction)
{
    const bool shown = co_await describeReferenceTerm(view, keyword);
    // The search runs only when no description was shown and the view still exists. Without an
    // enclosing ReferenceSearchScope, nothing happens.
    if (shown || !view)
        co_return;
    if (ReferenceSearchScope *scope = ReferenceSearchScope::maybeOf(view))
        scope->search(keyword, priorityFaction);
}

ReferenceSectionCard::ReferenceSectionCard(const QString &title, const QList<QWidget *> &children,
                                           bool initiallyExpanded, const std::optional<QString> &emptyText,
                                           QWidget *parent)
    : CollapsibleCard({{title, std::nullopt}}, initiallyExpanded, parent)
{
    setObjectName(QStringLiteral("referenceSectionCard"));
    // The empty text is used only when there are no children and a text was given. No children and
    // no text leaves the body empty.
    if (children.isEmpty() && emptyText) {
        QLabel *empty = plainLabel(*emptyText, TextLook{14, AppColors::secondaryText()});
        empty->setObjectName(QStringLiteral("emptyText"));
        addBody(empty);
    }
    for (QWidget *child : children)
        addBody(child);
}

ReferenceProse::ReferenceProse(const QString &text, bool italic, QMargins margin, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("referenceProse"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(margin);
    auto *box = new CardFrame(this);
    styleCard(box, AppColors::secondaryBackground(), QColor(), 8);
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(12, 10, 12, 10);
    inner->addWidget(new MarkupText(text, TextLook{14, AppColors::primaryText(), QFont::Normal, italic}, {}, box));
    outer->addWidget(box);
}

ReferenceProfiles::ReferenceProfiles(const Json &profiles, const std::optional<QString> &ownerName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("referenceProfiles"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ProfileList list;
    for (const Profile &profile : catalogueProfilesFrom(profiles))
        list.push_back(std::make_shared<Profile>(profile));
    // The count is set before the early return, so profileCount reports 0 for a widget that has no
    // box.
    _count = int(list.size());
    if (list.empty())
        return;
    auto *box = new CardFrame(this);
    styleCard(box, AppColors::secondaryBackground(), QColor(), 8);
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(10, 8, 10, 8);
    GenericProfileList::Options options;
    // The first profile is marked untitled only when its name equals ownerName. For example, an
    // upgrade named "Relic" whose single profile is also "Relic".
    if (ownerName && list.front()->name == *ownerName)
        options.untitledProfile = list.front().get();
    // The handlers capture a QPointer, so a tap handled after the widget is gone passes a null
    // view on.
    QPointer<QWidget> self(this);
    options.onTermTap = [self](const QString &term) {
        startInBackground(explainTerm(self, term), QStringLiteral("ReferenceProfiles"));
    };
    options.onKeywordTap = [self](const QString &keyword) {
        startInBackground(explainOrSearchReferenceTerm(self, keyword), QStringLiteral("ReferenceProfiles"));
    };
    // Stat icons are set only when a QvReferenceLook service is registered. A source without a
    // system id asks for the icons of an empty id.
    if (const auto *look = Services::tryFind<QvReferenceLook>()) {
        const QString systemId = ReferenceSourceResolver::forReferenceTab().systemId().value_or(QString());
        options.statIconFor = look->statIcons(systemId);
    }
    inner->addWidget(new GenericProfileList(list, options, box));
    outer->addWidget(box);
}

ReferenceChip::ReferenceChip(const QString &label, std::function<void()> onTap, QWidget *parent)
    : QPushButton(parent)
{
    setObjectName(QStringLiteral("referenceChip"));
    // QPushButton treats a single '&' as a shortcut marker, so each one is doubled. "A & B" then
    // shows unchanged.
    setText(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")));
    setStyleSheet(QStringLiteral("QPushButton { %1 background: %2; border: 1px solid %3; border-radius: 10px;"
                                 " padding: 2px 8px; }")
                      .arg(lookStyle(TextLook{12, AppColors::darkText()}),
                           AppColors::chipBackground().name(QColor::HexArgb),
                           AppColors::cardBorder().name(QColor::HexArgb)));
    // Without a handler the chip takes neither focus nor mouse events, so clicks reach the widget
    // beneath it.
    if (!onTap) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        return;
    }
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
        // An exception from the handler is logged here and does not propagate out of the clicked
        // slot.
        try {
            onTap();
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("Reference chip tap failed: "), error);
        }
    });
}

ReferenceRow::ReferenceRow(QWidget *child, QWidget *parent)
    : CardFrame(parent)
{
    setObjectName(QStringLiteral("referenceRow"));
    styleCard(this, AppColors::listItemBackground(), AppColors::listItemBorder(), 8);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The child may be null. CatalogueOptionTile passes null and adds its own widgets to this
    // layout afterwards.
    if (child)
        layout->addWidget(child);
}

ReferenceTag::ReferenceTag(const QString &label, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("referenceTag"));
    // Plain text, so a label containing markup is shown literally.
    setTextFormat(Qt::PlainText);
    setText(label);
    setStyleSheet(QStringLiteral("QLabel { %1 background: %2; border-radius: 4px; padding: 1px 6px; }")
                      .arg(lookStyle(TextLook{11, AppColors::darkText(), QFont::DemiBold}),
                           AppColors::pointsBackgroundAlt().name(QColor::HexArgb)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

CatalogueOptionTile::CatalogueOptionTile(const Inputs &inputs, QWidget *parent)
    : ReferenceRow(nullptr, parent)
    , _name(inputs.name)
    , _entryId(inputs.entryId)
{
    setObjectName(QStringLiteral("catalogueOptionTile"));
    // The tile opens only when its profiles convert to at least one profile. Only then does it get
    // a tappable header, a chevron and a body.
    const bool expandable = !catalogueProfilesFrom(inputs.profiles).isEmpty();
    QWidget *titleBox = nullptr;
    if (expandable) {
        _header = new TapRow([this] { setExpanded(!isExpanded()); }, this);
        titleBox = _header;
    } else {
        titleBox = new QWidget(this);
    }
    useDarkText(titleBox);
    auto *headerLayout = new QHBoxLayout(titleBox);
    headerLayout->setContentsMargins(12, 8, 8, 8);
    headerLayout->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(plainLabel(inputs.name, TextLook{13, AppColors::darkText(), QFont::Bold}, titleBox));
    if (inputs.tag)
        titleRow->addWidget(new ReferenceTag(*inputs.tag, titleBox), 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    if (!inputs.restriction.isEmpty()) {
        QLabel *restriction = plainLabel(inputs.restriction, TextLook{12, AppColors::darkText()}, titleBox);
        restriction->setObjectName(QStringLiteral("restriction"));
        texts->addWidget(restriction);
    }
    headerLayout->addLayout(texts, 1);
    // layout() is the QVBoxLayout created by ReferenceRow.
    layout()->addWidget(titleBox);
    // A tile that does not open keeps _header, _chevron and _body null, and isExpandable and
    // setExpanded rely on that.
    if (!expandable)
        return;
    _chevron = plainLabel(QString(), TextLook{14, AppColors::darkText()}, titleBox, false);
    headerLayout->addWidget(_chevron, 0, Qt::AlignVCenter);
    _body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(_body);
    bodyLayout->setContentsMargins(8, 0, 8, 8);
    bodyLayout->addWidget(new ReferenceProfiles(inputs.profiles, inputs.name, _body));
    layout()->addWidget(_body);
    _body->setVisible(inputs.initiallyExpanded);
    // ▴ marks an open tile and ▾ a closed one. setExpanded keeps the same pairing.
    _chevron->setText(inputs.initiallyExpanded ? QStringLiteral("▴") : QStringLiteral("▾"));
}

CatalogueOptionTile *CatalogueOptionTile::upgrade(const Enhancement &enhancement, const ReferenceTerms &terms,
                                                  bool highlighted, bool onSubfactionPage)
{
    Inputs inputs;
    inputs.name = enhancement.name;
    // Without a base cost there is no tag.
    if (enhancement.basePointsCost)
        inputs.tag = terms.points(*enhancement.basePointsCost);
    // A subfaction page reads "unitRestriction" and any other page reads "restriction". A missing
    // key gives an empty restriction, which adds no label.
    inputs.restriction = jsonText(enhancement.data, onSubfactionPage ? "unitRestriction" : "restriction");
    // Missing profiles become null Json, which converts to no profiles, so the tile does not open.
    inputs.profiles = enhancement.data.is_object() && enhancement.data.contains("profiles") ? enhancement.data.at("profiles")
                                                                                            : Json();
    // Highlighting both opens the tile and gives it the accent border.
    inputs.initiallyExpanded = highlighted;
    inputs.entryId = enhancement.id;
    auto *tile = new CatalogueOptionTile(inputs);
    tile->setHighlighted(highlighted);
    return tile;
}

bool CatalogueOptionTile::isExpanded() const
{
    // Uses isHidden rather than isVisible, so the state reads correctly before the tile is on
    // screen.
    return _body && !_body->isHidden();
}

void CatalogueOptionTile::setExpanded(bool expanded)
{
    // Does nothing on a tile that does not open, where _chevron is null as well.
    if (!_body)
        return;
    _body->setVisible(expanded);
    _chevron->setText(expanded ? QStringLiteral("▴") : QStringLiteral("▾"));
}

void CatalogueOptionTile::setHighlighted(bool highlighted)
{
    _highlighted = highlighted;
    // The whole card is restyled, and only the border colour depends on the flag.
    styleCard(this, AppColors::listItemBackground(), highlighted ? AppColors::accentColor() : AppColors::listItemBorder(), 8);
}

CatalogueUnitsByType::CatalogueUnitsByType(const QStringList &categories, const QList<Unit> &units,
                                           const ReferenceTerms &terms, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("catalogueUnitsByType"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // With no units, the categories are ignored and a single "Units" card with "No units found" is
    // shown.
    if (units.isEmpty()) {
        _sections.append(new ReferenceSectionCard(QStringLiteral("Units"), {}, true, QStringLiteral("No units found"), this));
        column->addWidget(_sections.back());
        return;
    }
    // One card per category, in the given order, with units matched by exact equality of their
    // "category" text. A unit whose category is not listed appears in no card. A listed category
    // without units gives an empty card with no empty text.
    for (const QString &category : categories) {
        QList<QWidget *> rows;
        for (const Unit &unit : units) {
            if (jsonText(unit.data, "category") == category)
                rows.append(new ReferenceRow(unitTile(unit, terms)));
        }
        // The empty category is titled "Units". It collects units whose category is missing or
        // null, because jsonText returns empty text for both.
        const QString title = category.isEmpty() ? QStringLiteral("Units") : category;
        _sections.append(new ReferenceSectionCard(title, rows, true, std::nullopt, this));
        column->addWidget(_sections.back());
    }
}

} // namespace kestrine
