#include "import_fixture.h"

#include <QTextStream>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

using UnitConvergenceRealData = ImportFixture;

void describe(const Selection &selection, int depth, QStringList &lines)
{
    lines << QString(depth * 2, u' ') + u"%1 x%2"_s.arg(selection.name).arg(selection.number);
    for (const SelectionPtr &child : selection.selections.value_or(SelectionList{}))
        describe(*child, depth + 1, lines);
}

void describeEntry(const SelectionEntry &entry, int depth, QStringList &lines)
{
    if (depth > 4)
        return;
    for (const EntryCandidate &c : EntryCandidateFinder::childCandidates(entry)) {
        QStringList limits;
        for (const auto &k : c.entry->constraints.value_or(SharedList<Constraint>{}))
            limits << u"%1/%2/%3=%4"_s.arg(k->type, k->scope, k->field).arg(k->value);
        lines << QString(depth * 2, u' ')
                     + u"%1 [%2] g=%3 min=%4 max=%5 ex=%6 id=%7 {%8}"_s.arg(c.entry->name, c.entry->type, c.group)
                           .arg(c.groupMin ? QString::number(*c.groupMin) : u"-"_s)
                           .arg(c.groupMax ? QString::number(*c.groupMax) : u"-"_s)
                           .arg(c.exclusivePrefix, c.entry->id, limits.join(u' '));
        describeEntry(*c.entry, depth + 1, lines);
    }
}

TEST_F(UnitConvergenceRealData, DumpEntry)
{
    ASSERT_TRUE(installed);
    runTask(host.loadGameSystem(TextImport11eService::gameSystemId));
    runTask(host.loadCatalogues(TextImport11eService::gameSystemId));
    runTask(host.loadCatalogue(TextImport11eService::gameSystemId, u"Necrons"_s));
    host.populateSharedSelectionEntries(true);
    std::vector<Shared<SelectionEntry>> all(host.sharedSelectionEntries->begin(), host.sharedSelectionEntries->end());
    all.insert(all.end(), host.selectionEntriesFromLinks.begin(), host.selectionEntriesFromLinks.end());
    const QString name = qEnvironmentVariable("DUMP_ENTRY");
    QStringList lines;
    for (const auto &entry : all) {
        if (entry->name == name) {
            describeEntry(*entry, 0, lines);
            break;
        }
    }
    QTextStream(stdout) << lines.join(u'\n') << "\n";
}

TEST_F(UnitConvergenceRealData, Dump)
{
    ASSERT_TRUE(installed);
    const QString file = qEnvironmentVariable("DUMP_FILE");
    const ImportResult result = import(QString::fromUtf8(readFileBytes(file)));
    QStringList lines;
    for (const ForcePtr &force : result.list->forces()) {
        for (const SelectionPtr &unit : force->selections)
            describe(*unit, 0, lines);
    }
    lines << u"--- warnings"_s << warningTexts(result);
    QTextStream(stdout) << lines.join(u'\n') << "\n";
}

} // namespace
} // namespace kestrine::test
