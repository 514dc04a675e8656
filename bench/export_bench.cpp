// The exports of real Space Marines lists: the text of the 1,980-point Strike Force in each
// style, and the roster PDF of the Strike Force's units seven times over (112 units). Building
// the roster happens once, outside the timing.
#include "offscreen_application.h"
#include "space_marines_roster.h"

#include "export/roster_pdf.h"
#include "export/roster_text_exporter.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kestrine;

// Builds an exporter whose sources are all fixed: every list gets the same category names, lists
// pass through unprepared, player and team names are empty and the link is always absent, so the
// timing covers only the text generation.
RosterTextExporter textExporter(const QStringList &categories)
{
    RosterTextSources sources;
    sources.categoriesFor = [categories](const ArmyList &) { return categories; };
    sources.prepareList = [](const ArmyListPtr &list) { return list; };
    sources.readPlayerName = [] { return QString(); };
    sources.readTeamName = [] { return QString(); };
    sources.listLinkFor = [](ArmyListPtr) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    return RosterTextExporter(std::move(sources));
}

// Collects the primary category names of every selection in every force, in first-seen order with
// duplicates dropped; selections with no category list are skipped.
QStringList categoriesOf(const ArmyList &list)
{
    QStringList names;
    for (const ForcePtr &force : list.forces()) {
        for (const SelectionPtr &selection : force->selections) {
            if (!selection->categories)
                continue;
            for (const Category &category : *selection->categories) {
                if (category.primary && !names.contains(category.name))
                    names << category.name;
            }
        }
    }
    return names;
}

// Runs one timing per text style, with the roster of one Strike Force loaded before the loop, and
// labels each run with its style and the list's points.
void BM_TextExport(benchmark::State &state)
{
    // Indexed by the benchmark argument, so DenseRange(0, 3) below must match these four entries;
    // argument 2, for example, gives "detailed".
    static const char *styles[] = {"simple", "short", "detailed", "wtc"};
    bench::SpaceMarinesRoster loaded(1);
    const RosterTextExporter exporter = textExporter(categoriesOf(*loaded.list));
    const QString style = QString::fromLatin1(styles[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::waitFor(exporter.generateTextExport(loaded.list, style, false, false, true)));
    state.SetLabel(style.toStdString());
    state.counters["points"] = double(loaded.list->points);
}
BENCHMARK(BM_TextExport)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_RosterPdf(benchmark::State &state)
{
    // offscreenApplication keeps its application in a static local, so only the first call here
    // creates it and later runs reuse it.
    bench::offscreenApplication();
    bench::SpaceMarinesRoster loaded(7);
    RosterPdfInputs inputs;
    inputs.displayCategories = categoriesOf(*loaded.list);
    // Argument 0 turns keepTogether off and 1 turns it on, matching Arg(0) and Arg(1) below.
    inputs.keepTogether = state.range(0) != 0;
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = RosterPdf::render(*loaded.list, inputs).size();
    // Counts the selections of the first force only.
    state.counters["units"] = double(loaded.list->forces().front()->selections.size());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_RosterPdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
