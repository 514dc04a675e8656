// The core rules and Chapter Approved publications: one level of their section trees, and the
// containers of a section as titled blocks of marked-up text.
#include "reference/stratagem_service.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/pattern.h"
#include "reference/army_rule_building.h"
#include "reference/reference_core_rule_rows.h"
#include "reference/reference_row_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace kestrine {

namespace ReferenceCoreRules {

using ReferenceIds::hasIdText;
using ReferenceTables::textOf;
using ReferenceTables::valueOf;

// Returns the same reference it was given, so one call can both check a row and pass it on, as
// containersOf does when it hands mapRow(row) straight to hasIdText.
const Json &mapRow(const Json &row)
{
    if (!row.is_object())
        throw FormatError(QStringLiteral("A rule row is not a map"));
    return row;
}

// A missing or null displayOrder gives 0 and 4 gives 4. A string such as "4" throws FormatError,
// with the dumped value in its message.
int displayOrder(const Json &row)
{
    const Json &order = valueOf(row, "displayOrder");
    if (order.is_null())
        return 0;
    if (!order.is_number())
        throw FormatError(QStringLiteral("displayOrder is not a number: ") + QString::fromStdString(order.dump()));
    return static_cast<int>(jsonToInt64(order));
}

// The parent and publication checks come first, so a section with any parentId is never top-level.
// With a names set, a nameless section is rejected unless the set is empty. Without one, a
// nameless section passes, since an absent name never equals "Introduction".
bool isTopSection(const Json &section, const std::optional<QString> &publicationId, const QSet<QString> *names)
{
    if (!valueOf(section, "parentId").is_null() || !publicationId
        || !hasIdText(section, "publicationId", publicationId->toStdString()))
        return false;
    const std::optional<QString> name = textOf(section, "name");
    if (names)
        return names->isEmpty() || (name && names->contains(*name));
    return name != QStringLiteral("Introduction");
}

bool isHiddenContainer(const Json &container)
{
    const std::optional<QString> type = textOf(container, "containerType");
    return type == QStringLiteral("introduction") || type == QStringLiteral("stratagem");
}

} // namespace ReferenceCoreRules

namespace {

using namespace ReferenceCoreRules;
using ReferenceIds::hasIdText;
using ReferenceRows::cleanCell;
using ReferenceTables::rows;
using ReferenceTables::textOf;

const QString kTag = QStringLiteral("[StratagemService] ");

// Sorts rows by their display order; throws on an order that is not a number, also in a row the sort
// never compares.
template <typename Rows> void sortByDisplayOrder(Rows &list)
{
    // This first pass checks every row before stable_sort touches the list, so a malformed order
    // fails even in a one-row list.
    for (const Json *row : list)
        static_cast<void>(displayOrder(*row));
    // stable_sort keeps rows with equal display orders in the order they were selected, which is
    // table order.
    std::stable_sort(list.begin(), list.end(), [](const Json *a, const Json *b) { return displayOrder(*a) < displayOrder(*b); });
}

// With a parentId, this returns the children of that section whatever their publication, and
// publicationId and topNames are ignored. Without one, it returns the top-level sections that
// isTopSection accepts. Every row is checked with mapRow, including rows that are not selected, so
// one non-map row anywhere in the table throws.
QList<RuleSection> sectionsOf(const Json &sectionRows, const std::optional<QString> &parentId,
                              const std::optional<QString> &publicationId, const QSet<QString> *topNames)
{
    std::vector<const Json *> selected;
    for (const Json &row : sectionRows) {
        mapRow(row);
        const bool wanted = parentId ? hasIdText(row, "parentId", parentId->toStdString())
                                     : isTopSection(row, publicationId, topNames);
        if (wanted)
            selected.push_back(&row);
    }
    sortByDisplayOrder(selected);
    QList<RuleSection> sections;
    for (const Json *row : selected)
        sections.append(RuleSection{ReferenceRows::cellText(*row, "id"), cleanCell(*row, "name"), displayOrder(*row)});
    return sections;
}

QString clean(const Json &row, const char *column)
{
    return cleanCell(row, column);
}

// Turns one component into marked-up text by its type, treating a missing type as plain text. Bold
// kinds are wrapped in double asterisks and italic kinds in underscores, both without a trailing
// newline. The accordion kinds end each filled line with a newline, and the default case appends
// one.
QString renderComponent(const Json &component)
{
    const QString kind = textOf(component, "type").value_or(QStringLiteral("text"));
    const QString text = clean(component, "textContent");
    if (kind == u"header" || kind == u"textBold" || kind == u"boxedText")
        return QStringLiteral("**") + text + QStringLiteral("**");
    if (kind == u"textItalic" || kind == u"quote")
        return u'_' + text + u'_';
    // An accordion gives up to three lines: the title in bold, the subtitle in italics, then the
    // text, each only when filled. If all three are empty, the result is the empty text, which
    // containerBody drops.
    if (kind == u"accordion") {
        QString rendered;
        if (const QString title = clean(component, "title"); !title.isEmpty())
            rendered += QStringLiteral("**") + title + QStringLiteral("**\n");
        if (const QString subtitle = clean(component, "subtitle"); !subtitle.isEmpty())
            rendered += u'_' + subtitle + QStringLiteral("_\n");
        if (!text.isEmpty())
            rendered += text + u'\n';
        return rendered;
    }
    // Only title, trigger and effect are rendered; this kind ignores its textContent.
    if (kind == u"triggerEffectAccordion") {
        QString rendered;
        if (const QString title = clean(component, "title"); !title.isEmpty())
            rendered += QStringLiteral("**") + title + QStringLiteral("**\n");
        if (const QString trigger = clean(component, "trigger"); !trigger.isEmpty())
            rendered += QStringLiteral("**Trigger:** ") + trigger + u'\n';
        if (const QString effect = clean(component, "effect"); !effect.isEmpty())
            rendered += QStringLiteral("**Effect:** ") + effect + u'\n';
        return rendered;
    }
    // A bullet list whose whole text is a single dash renders as nothing and is dropped.
    if (kind == u"bullets")
        return text == u"-" ? QString() : text;
    if (kind == u"loreAccordion" || kind == u"image")
        return {};
    // This trailing newline plus the newline that joins the pieces yields a blank line between
    // paragraphs.
    return text + u'\n';
}

// Takes the components by value, so sorting reorders a copy and leaves the shared group in
// containersOf untouched.
QString containerBody(std::vector<const Json *> components)
{
    sortByDisplayOrder(components);
    QStringList pieces;
    for (const Json *component : components) {
        const QString piece = renderComponent(*component);
        if (!piece.isEmpty())
            pieces.append(piece);
    }
    thread_local const QRegularExpression breaks = compilePattern(u"\\n{3,}");
    // Example: pieces "A" plus newline, a lone newline, and "B" plus newline join with four
    // newlines between A and B. The replace cuts that run to two and the loop trims the trailing
    // one, leaving A, a blank line, then B.
    QString text = pieces.join(u'\n');
    text.replace(breaks, QStringLiteral("\n\n"));
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

// Selects the section's containers in display order and renders each from its own components. It
// drops hidden kinds and containers left with neither title nor text. Every component row in the
// whole table is checked to be a map, not only this section's rows, so one bad row fails every
// section.
QList<RuleContainer> containersOf(const Json *tables, const QString &sectionId)
{
    const std::string section = sectionId.toStdString();
    std::vector<const Json *> selected;
    for (const Json &row : rows(tables, "rule_container")) {
        if (hasIdText(mapRow(row), "ruleSectionId", section))
            selected.push_back(&row);
    }
    sortByDisplayOrder(selected);
    const Json &componentRows = rows(tables, "rule_container_component");
    for (const Json &component : componentRows)
        mapRow(component);
    // Grouping once by ruleContainerId lets each container find its components by lookup instead
    // of scanning the component table.
    const ReferenceRows::RowGroups components = ReferenceRows::groupRowsBy(componentRows, "ruleContainerId");
    QList<RuleContainer> containers;
    for (const Json *container : selected) {
        if (isHiddenContainer(*container))
            continue;
        const std::string id = ReferenceIds::idText(*container, "id").value_or("");
        const std::vector<const Json *> &own = ReferenceRows::groupOf(components, id);
        QString text = containerBody(own);
        // A behaviourType container with no component text falls back to a description built from
        // its behaviourTypeId; rendered components take precedence.
        if (text.isEmpty() && textOf(*container, "containerType") == QStringLiteral("behaviourType"))
            text = ArmyRuleBuilding::behaviourTypeDescription(tables, textOf(*container, "behaviourTypeId"));
        const QString title = clean(*container, "title");
        if (title.isEmpty() && text.isEmpty())
            continue;
        containers.append(RuleContainer{ReferenceRows::cellText(*container, "id"), title, clean(*container, "subtitle"), text});
    }
    return containers;
}

} // namespace

// Top-level core rules sections are limited to these six names; any other parentless section of
// the publication is left out.
QSet<QString> StratagemService::coreRulesTopSectionNames() const
{
    return {QStringLiteral("Core Concepts"), QStringLiteral("The Battle Round"), QStringLiteral("Datasheets and Abilities"),
            QStringLiteral("Further Rules"), QStringLiteral("FAQs"), QStringLiteral("Updates & Errata")};
}

// The resolved id is kept in _coreRulesPublicationId, so later calls return it without reading the
// tables. A failed lookup is not cached and is tried again next time. A publication flagged
// isCoreRules wins over one merely named "Core Rules", even when the named one comes first.
std::optional<QString> StratagemService::resolveCoreRulesPublicationId()
{
    if (_coreRulesPublicationId)
        return _coreRulesPublicationId;
    if (!_cachedData)
        return std::nullopt;
    const Json &publications = rows(_cachedData, "publication");
    const auto flagged = std::find_if(publications.begin(), publications.end(),
                                      [](const Json &row) { return ReferenceRows::isTrue(row, "isCoreRules"); });
    const auto named = std::find_if(publications.begin(), publications.end(), [](const Json &row) {
        return textOf(row, "name") == QStringLiteral("Core Rules");
    });
    const auto found = flagged != publications.end() ? flagged : named;
    if (found != publications.end()) {
        _coreRulesPublicationId = textOf(*found, "id");
        return _coreRulesPublicationId;
    }
    LoggingService::warning(kTag + QStringLiteral("Could not resolve core rules publication ID"));
    return std::nullopt;
}

// Unlike the core rules id, this one is not cached. Each call scans the publications for the first
// map row named "Chapter Approved" and gives none when there is no such row or no cached data.
std::optional<QString> StratagemService::resolveChapterApprovedPublicationId() const
{
    if (!_cachedData)
        return std::nullopt;
    for (const Json &row : rows(_cachedData, "publication")) {
        if (row.is_object() && textOf(row, "name") == QStringLiteral("Chapter Approved"))
            return textOf(row, "id");
    }
    return std::nullopt;
}

// A parentId skips the publication lookup, since child sections are matched on parentId alone. If
// a top-level lookup cannot resolve the core rules publication, it returns an empty list at once.
// Any std::exception, including FormatError from a malformed row, is logged and turns into an
// empty list.
QCoro::Task<QList<RuleSection>> StratagemService::getCoreRuleSections(std::optional<QString> parentId)
{
    try {
        const TableMap tables = co_await loadedTables();
        const std::optional<QString> publicationId = parentId ? std::nullopt : resolveCoreRulesPublicationId();
        if (!parentId && !publicationId)
            co_return QList<RuleSection>{};
        const QSet<QString> names = coreRulesTopSectionNames();
        QList<RuleSection> sections = sectionsOf(rows(tables, "rule_section"), parentId, publicationId, &names);
        co_return sections;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error loading core rule sections: ") + errorText(error));
    }
    co_return QList<RuleSection>{};
}

QCoro::Task<QList<RuleSection>> StratagemService::getChapterApprovedSections(std::optional<QString> parentId)
{
    try {
        const TableMap tables = co_await loadedTables();
        const std::optional<QString> publicationId = parentId ? std::nullopt : resolveChapterApprovedPublicationId();
        if (!parentId && !publicationId)
            co_return QList<RuleSection>{};
        // Passing no names lets every top-level Chapter Approved section count, except one named
        // "Introduction".
        QList<RuleSection> sections = sectionsOf(rows(tables, "rule_section"), parentId, publicationId, nullptr);
        co_return sections;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error loading Chapter Approved sections: ") + errorText(error));
    }
    co_return QList<RuleSection>{};
}

// An error is logged and gives an empty list, the same result as a section with no visible
// containers.
QCoro::Task<QList<RuleContainer>> StratagemService::getSectionContainers(QString sectionId)
{
    try {
        const TableMap tables = co_await loadedTables();
        QList<RuleContainer> containers = containersOf(tables.get(), sectionId);
        co_return containers;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error loading section containers: ") + errorText(error));
    }
    co_return QList<RuleContainer>{};
}

// The cached data is loaded first because resolveChapterApprovedPublicationId reads _cachedData
// and reports no publication without it. An exception of any type gives false.
QCoro::Task<bool> StratagemService::hasChapterApproved()
{
    try {
        co_await ensureCachedDataLoaded();
        const QList<RuleSection> sections = co_await getChapterApprovedSections();
        co_return !sections.isEmpty();
    } catch (...) {
    }
    co_return false;
}

} // namespace kestrine
