// Flat search lists of the core rules and of Chapter Approved: one entry per titled container of
// the publication's section tree.
#include "reference/stratagem_service.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/pattern.h"
#include "reference/army_rule_building.h"
#include "reference/reference_core_rule_rows.h"
#include "reference/reference_log.h"
#include "reference/reference_row_text.h"

#include <unordered_map>

namespace kestrine {

namespace {

using namespace ReferenceCoreRules;
using ReferenceIds::IdSet;
using ReferenceIds::idText;
using ReferenceRows::cleanCell;
using ReferenceTables::rows;
using ReferenceTables::textOf;
using ReferenceTables::valueOf;

const QString kTag = QStringLiteral("[StratagemService] ");

// sections maps a section id to its row, and children maps a parentId to the child rows. Both
// point into the rows of tables.
struct SearchTables
{
    const Json *tables;
    std::unordered_map<std::string, const Json *> sections;
    ReferenceRows::RowGroups children;
};

// Adds the section and all its descendants in a depth-first walk. A section without an id adds
// nothing, and its children are not visited.
void collectSectionIds(const SearchTables &search, const Json &section, IdSet &ids)
{
    const std::optional<std::string> id = idText(section, "id");
    // A section seen before (a cycle of parents) is not walked again.
    if (!id || !ids.insert(*id).second)
        return;
    for (const Json *child : ReferenceRows::groupOf(search.children, id))
        collectSectionIds(search, *child, ids);
}

// Climbs the parentId links to the topmost section and returns its cleaned name. The result is
// empty when the start id is unknown, a parent is missing from the map, or a parent repeats.
QString rootName(const SearchTables &search, const std::optional<std::string> &sectionId)
{
    const auto found = sectionId ? search.sections.find(*sectionId) : search.sections.end();
    if (found == search.sections.end())
        return {};
    const Json *section = found->second;
    IdSet visited;
    while (!valueOf(*section, "parentId").is_null()) {
        const std::string parent = *idText(*section, "parentId");
        const auto up = search.sections.find(parent);
        if (up == search.sections.end() || !visited.insert(parent).second)
            return {};
        section = up->second;
    }
    return cleanCell(*section, "name");
}

// Joins the title and text of each component with blanks. It leaves out loreAccordion and image
// components, and pieces that are only white space.
QString searchBody(const std::vector<const Json *> &components)
{
    QStringList pieces;
    for (const Json *component : components) {
        const std::optional<QString> kind = textOf(*component, "type");
        if (kind == QStringLiteral("loreAccordion") || kind == QStringLiteral("image"))
            continue;
        const QString piece = textOf(*component, "title").value_or(QString()) + u' '
                              + textOf(*component, "textContent").value_or(QString());
        if (!trimWhiteSpace(piece).isEmpty())
            pieces.append(piece);
    }
    return pieces.join(u' ');
}

// The entries of the publication's containers; behaviour types fill empty bodies when asked.
QList<CoreRuleSearchEntry> searchIndex(const Json *tables, const std::optional<QString> &publicationId,
                                       const QSet<QString> *topNames, bool behaviourFallback)
{
    const Json &sectionRows = rows(tables, "rule_section");
    const Json &containerRows = rows(tables, "rule_container");
    const Json &componentRows = rows(tables, "rule_container_component");
    // Every row of the three tables goes through mapRow before any is read.
    for (const Json *table : {&sectionRows, &containerRows, &componentRows}) {
        for (const Json &row : *table)
            mapRow(row);
    }
    SearchTables search{tables, {}, ReferenceRows::groupRowsBy(sectionRows, "parentId")};
    for (const Json &row : sectionRows) {
        if (std::optional<std::string> id = idText(row, "id"))
            search.sections[*id] = &row;
    }
    // Without a publication id, no entries are built.
    if (!publicationId)
        return {};
    IdSet sectionIds;
    // The publication's top sections, chosen by isTopSection with topNames, seed the walk, and
    // their whole subtrees count.
    for (const Json &row : sectionRows) {
        if (isTopSection(row, publicationId, topNames))
            collectSectionIds(search, row, sectionIds);
    }
    const ReferenceRows::RowGroups components = ReferenceRows::groupRowsBy(componentRows, "ruleContainerId");
    QList<CoreRuleSearchEntry> entries;
    for (const Json &container : containerRows) {
        const std::optional<std::string> sectionId = idText(container, "ruleSectionId");
        // A container counts only when its section lies in those subtrees, it is not hidden, and
        // it has a title.
        if (!sectionId || !sectionIds.count(*sectionId) || isHiddenContainer(container))
            continue;
        const QString title = cleanCell(container, "title");
        if (title.isEmpty())
            continue;
        QString body = searchBody(ReferenceRows::groupOf(components, idText(container, "id").value_or("")));
        // Only when asked does an empty body of a behaviourType container take the description of
        // its behaviour type.
        if (behaviourFallback && trimWhiteSpace(body).isEmpty()
            && textOf(container, "containerType") == QStringLiteral("behaviourType"))
            body = ArmyRuleBuilding::behaviourTypeDescription(tables, textOf(container, "behaviourTypeId"));
        const auto section = search.sections.find(*sectionId);
        // The search text is the title and body in lower case. Each entry also carries the section
        // id, the section's name and the root section's name.
        entries.append(CoreRuleSearchEntry{title, (title + u' ' + body).toLower(), QString::fromStdString(*sectionId),
                                           section != search.sections.end() ? cleanCell(*section->second, "name") : QString(),
                                           rootName(search, sectionId)});
    }
    return entries;
}

} // namespace

QCoro::Task<QList<CoreRuleSearchEntry>> StratagemService::getCoreRulesSearchIndex()
{
    try {
        const TableMap tables = co_await loadedTables();
        const std::optional<QString> publicationId = resolveCoreRulesPublicationId();
        const QSet<QString> names = coreRulesTopSectionNames();
        // Core rules pass the named top sections and the behaviour fallback. The count is logged
        // only when a publication id was found.
        QList<CoreRuleSearchEntry> entries = searchIndex(tables.get(), publicationId, &names, true);
        if (publicationId)
            referenceDebug(kTag + QStringLiteral("Built core rules search index: %1 entries").arg(entries.size()));
        co_return entries;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error building core rules search index: ") + errorText(error));
    }
    co_return QList<CoreRuleSearchEntry>{};
}

QCoro::Task<QList<CoreRuleSearchEntry>> StratagemService::getChapterApprovedSearchIndex()
{
    try {
        const TableMap tables = co_await loadedTables();
        const std::optional<QString> publicationId = resolveChapterApprovedPublicationId();
        // Chapter Approved passes no top-section names and no behaviour fallback; failures give an
        // empty list.
        QList<CoreRuleSearchEntry> entries = searchIndex(tables.get(), publicationId, nullptr, false);
        if (publicationId)
            referenceDebug(kTag + QStringLiteral("Built Chapter Approved search index: %1 entries").arg(entries.size()));
        co_return entries;
    } catch (const std::exception &error) {
        LoggingService::error(kTag + QStringLiteral("Error building Chapter Approved search index: ") + errorText(error));
    }
    co_return QList<CoreRuleSearchEntry>{};
}

} // namespace kestrine
