/*
 * Answers the core-rule queries from the rule sections of the loaded system record: the section
 * list, the containers of one section, a search index, the description of a tapped term and a map
 * of tooltip summaries. Each operation awaits CatalogueReferenceLoads::system on the shared state,
 * walks system->sections, and on an exception logs one failure line and returns its empty answer.
 * termSummaries starts a single background run kept in the state; every caller awaits that run,
 * and its result is also stored in loadedTermSummaries for synchronous readers. Term look-ups go
 * through termOrder, so entries of the glossary section win over same-named entries elsewhere.
 */
#include "reference/catalogue_reference_provider.h"

#include "foundation/background_task.h"
#include "reference/catalogue_reference_state.h"
#include "reference/reference_tables.h"

#include <QRegularExpression>
#include <QStringList>

namespace kestrine {

using StatePtr = std::shared_ptr<CatalogueReferenceProvider::State>;
using CatalogueReferenceLoads::logFailure;

namespace {

const char *const kGlossarySection = "stats-keywords";

QString text(const Json &object, const char *key)
{
    return catalogueReferenceText(object, key);
}

// The text form of "id"; empty when absent.
QString idText(const Json &entry)
{
    return ReferenceTables::textOf(entry, "id").value_or(QString());
}

// The value shown in bold. Stat types give none, and any value holding '*' is dropped, so "3+" is
// kept while "D6*" gives an empty value.
QString entryValue(const Json &entry)
{
    const QString type = text(entry, "type");
    if (type == u"stat" || type == u"weapon-stat")
        return {};
    const QString value = text(entry, "value");
    return value.contains(u'*') ? QString() : value;
}

// Joins summary and detail without repeating text: summary "A" with detail "A and B" gives "A and
// B", with detail "B" gives "A\n\nB", and with an empty or equal detail gives "A".
QString entryText(const Json &entry)
{
    const QString summary = text(entry, "summary");
    const QString detail = text(entry, "detail");
    if (detail.isEmpty() || detail == summary)
        return summary;
    if (!summary.isEmpty() && !detail.startsWith(summary))
        return summary + QStringLiteral("\n\n") + detail;
    return detail;
}

// "weapon_stat" becomes "weapon stat" and then "Weapon stat"; only the first letter is raised, and
// a type that is empty after trimming gives no label.
std::optional<QString> typeLabel(const Json &entry)
{
    static const QRegularExpression separators(QStringLiteral("[-_]+"));
    const QString label = text(entry, "type").replace(separators, QStringLiteral(" ")).trimmed();
    if (label.isEmpty())
        return std::nullopt;
    return label.left(1).toUpper() + label.mid(1);
}

// The bold value, then the text, separated by a blank line; when both are empty the body is empty.
QString entryBody(const Json &entry)
{
    QStringList pieces;
    const QString value = entryValue(entry);
    if (!value.isEmpty())
        pieces.append(QStringLiteral("**") + value + QStringLiteral("**"));
    const QString body = entryText(entry);
    if (!body.isEmpty())
        pieces.append(body);
    return pieces.join(QStringLiteral("\n\n"));
}

RuleContainer container(const Json &entry, QString id)
{
    return RuleContainer{std::move(id), text(entry, "name"), typeLabel(entry), entryBody(entry)};
}

// The glossary section first, then the others, each in file order.
QList<const Json *> termOrder(const CatalogueReferenceSystem &system)
{
    QList<const Json *> glossary;
    QList<const Json *> others;
    // sectionId falls back to the position, so a section without an id is compared as its index
    // text.
    for (qsizetype i = 0; i < system.sections.size(); ++i) {
        const Json &section = system.sections[i];
        (CatalogueReferenceSystem::sectionId(section, i) == QLatin1String(kGlossarySection) ? glossary : others)
            .append(&section);
    }
    // The pointers point into system.sections and stay valid only while the caller holds that
    // system record.
    return glossary + others;
}

// Each entry with both a name and a summary is stored under its lower-case trimmed id and under
// its lower-case name; the first entry to claim a key keeps it, so a glossary "Deep Strike"
// shadows a later "deep strike" of another section.
CatalogueTermSummaries summariesOf(const CatalogueReferenceSystem &system)
{
    CatalogueTermSummaries summaries;
    for (const Json *section : termOrder(system)) {
        for (const Json &entry : CatalogueReferenceSystem::entriesOf(*section)) {
            const QString name = text(entry, "name");
            const QString summary = text(entry, "summary");
            if (name.isEmpty() || summary.isEmpty())
                continue;
            const CatalogueTermSummary term{name, summary};
            const QString id = idText(entry).trimmed().toLower();
            if (!id.isEmpty() && !summaries.contains(id))
                summaries.insert(id, term);
            const QString key = name.toLower();
            if (!summaries.contains(key))
                summaries.insert(key, term);
        }
    }
    return summaries;
}

// A failed load gives an empty map rather than an error, so waiters always receive a non-null map.
// The state field is set before finish so it is already in place once the run reports done.
QCoro::Task<> runSummaryLoad(StatePtr state,
                             std::shared_ptr<SharedRun<std::shared_ptr<const CatalogueTermSummaries>>> run)
{
    std::shared_ptr<const CatalogueTermSummaries> summaries;
    try {
        const CatalogueSystemPtr system = co_await CatalogueReferenceLoads::system(state);
        summaries = std::make_shared<const CatalogueTermSummaries>(summariesOf(*system));
    } catch (const std::exception &error) {
        logFailure("termSummaries", error);
        summaries = std::make_shared<const CatalogueTermSummaries>();
    }
    state->loadedTermSummaries = summaries;
    run->finish(std::move(summaries), nullptr);
}

} // namespace

// The sections are flat: any parent id gives an empty list, and the order field is the file
// position.
QCoro::Task<QList<RuleSection>> CatalogueReferenceProvider::getCoreRuleSections(std::optional<QString> parentId)
{
    QList<RuleSection> sections;
    if (parentId)
        co_return sections;
    try {
        const CatalogueSystemPtr system = co_await CatalogueReferenceLoads::system(_state);
        for (qsizetype i = 0; i < system->sections.size(); ++i) {
            const Json &section = system->sections[i];
            sections.append({CatalogueReferenceSystem::sectionId(section, i), text(section, "title"), int(i)});
        }
    } catch (const std::exception &error) {
        logFailure("getCoreRuleSections", error);
        sections.clear();
    }
    co_return sections;
}

// Only the first section with a matching id is read; later sections sharing that id are ignored
// because of the break.
QCoro::Task<QList<RuleContainer>> CatalogueReferenceProvider::getSectionContainers(QString sectionId)
{
    QList<RuleContainer> containers;
    try {
        const CatalogueSystemPtr system = co_await CatalogueReferenceLoads::system(_state);
        for (qsizetype i = 0; i < system->sections.size(); ++i) {
            if (CatalogueReferenceSystem::sectionId(system->sections[i], i) != sectionId)
                continue;
            const QList<Json> entries = CatalogueReferenceSystem::entriesOf(system->sections[i]);
            for (qsizetype at = 0; at < entries.size(); ++at) {
                const Json &id = ReferenceTables::valueOf(entries[at], "id");
                // An entry whose id is null gets its position in the section as its id, for
                // example "0" for the first one.
                containers.append(container(entries[at], id.is_null() ? QString::number(at) : idText(entries[at])));
            }
            break;
        }
    } catch (const std::exception &error) {
        logFailure("getSectionContainers", error);
        containers.clear();
    }
    co_return containers;
}

QCoro::Task<QList<CoreRuleSearchEntry>> CatalogueReferenceProvider::getCoreRulesSearchIndex()
{
    QList<CoreRuleSearchEntry> index;
    try {
        const CatalogueSystemPtr system = co_await CatalogueReferenceLoads::system(_state);
        for (qsizetype i = 0; i < system->sections.size(); ++i) {
            const Json &section = system->sections[i];
            const QString id = CatalogueReferenceSystem::sectionId(section, i);
            const QString title = text(section, "title");
            for (const Json &entry : CatalogueReferenceSystem::entriesOf(section)) {
                // The search text joins name, value, text and the text form of each array tag with
                // spaces, lower-cased; the section title fills both of the last two fields.
                QStringList pieces{text(entry, "name"), entryValue(entry), entryText(entry)};
                const Json &tags = ReferenceTables::valueOf(entry, "tags");
                if (tags.is_array()) {
                    for (const Json &tag : tags)
                        pieces.append(ReferenceTables::textOf(tag).value_or(QString()));
                }
                index.append({text(entry, "name"), pieces.join(u' ').toLower(), id, title, title});
            }
        }
    } catch (const std::exception &error) {
        logFailure("getCoreRulesSearchIndex", error);
        index.clear();
    }
    co_return index;
}

QCoro::Task<std::optional<RuleContainer>> CatalogueReferenceProvider::describeTerm(QString term)
{
    std::optional<RuleContainer> described;
    static const QRegularExpression trailingStars(QStringLiteral("\\*+$"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // " Deep Strike** " becomes "deep strike" here and "deep-strike" below; only trailing stars
    // are removed.
    const QString lookup = term.trimmed().remove(trailingStars).trimmed().toLower();
    if (lookup.isEmpty())
        co_return described;
    const QString hyphenated = QString(lookup).replace(blanks, QStringLiteral("-"));
    try {
        const CatalogueSystemPtr system = co_await CatalogueReferenceLoads::system(_state);
        for (const Json *section : termOrder(*system)) {
            for (const Json &entry : CatalogueReferenceSystem::entriesOf(*section)) {
                const QString id = idText(entry).toLower();
                // Ids are compared with the hyphenated form and names with the plain form; the
                // first match in termOrder wins.
                if (id == hyphenated || text(entry, "name").toLower() == lookup) {
                    // The container id is the lower-cased id, which is empty for an entry without
                    // one.
                    described = container(entry, id);
                    co_return described;
                }
            }
        }
    } catch (const std::exception &error) {
        // A failure yields none, the same answer as an unknown term.
        logFailure("describeTerm", error);
    }
    co_return described;
}

QCoro::Task<std::shared_ptr<const CatalogueTermSummaries>> CatalogueReferenceProvider::termSummaries()
{
    // The copy of the state keeps it alive for the background run even if the provider goes away.
    const StatePtr state = _state;
    // Only the first call creates and starts the run; later and concurrent calls await the same
    // one.
    if (!state->termSummaries) {
        state->termSummaries = std::make_shared<SharedRun<std::shared_ptr<const CatalogueTermSummaries>>>();
        startInBackground(runSummaryLoad(state, state->termSummaries), QStringLiteral("CatalogueReference"));
    }
    const auto run = state->termSummaries;
    std::shared_ptr<const CatalogueTermSummaries> summaries = co_await run->wait();
    co_return summaries;
}

std::shared_ptr<const CatalogueTermSummaries> CatalogueReferenceProvider::loadedTermSummaries() const
{
    return _state->loadedTermSummaries;
}

} // namespace kestrine
