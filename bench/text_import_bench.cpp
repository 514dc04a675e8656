// Parsing speed of the four list-text formats on a 3,000-point list of 40 units, and of a text
// holding one 20,000-character line.
#include "text_import/text_format_registry.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <iterator>

namespace {

using namespace kestrine;

// Every generated list has this many units, and parse rejects a result with any other count.
constexpr int kUnits = 40;

QString unitName(int i)
{
    static const char *const names[] = {
        "Overlord",  "Necron Warriors", "Lychguard",        "Skorpekh Destroyers",
        "Immortals", "Royal Warden",    "Canoptek Wraiths", "Technomancer"};
    // The eight names repeat in turn: unit 9 is 9 % 8 = 1, "Necron Warriors".
    return QString::fromLatin1(names[i % std::size(names)]);
}

QString officialAppText()
{
    QString text = QStringLiteral("Tomb World (3,000 Points)\n\nNecrons\nOnslaught (3,000 Points)\n"
                                  "Awakened Dynasty (2 Detachment Points)\nPurge the Foe\n\n");
    for (int i = 0; i < kUnits; ++i) {
        // A BATTLELINE heading comes before units 0, 10, 20 and 30, four headings in all.
        if (i % 10 == 0)
            text += QStringLiteral("\nBATTLELINE\n\n");
        text += unitName(i) + QStringLiteral(" (75 Points)\n• 9x Model\n  9x Gauss flayer\n"
                                             "• 1x Leader\n  1x Gauss blaster\n  1x Voidblade\n"
                                             "• Keywords: Infantry, Necrons\n\n");
    }
    return text + QStringLiteral("Exported with the army app\n");
}

QString tournamentText()
{
    QString text = QStringLiteral("+++++++++++++++\n+ FACTION KEYWORD: Xenos - Necrons\n"
                                  "+ DETACHMENT: Awakened Dynasty\n+ TOTAL ARMY POINTS: 3,000pts\n"
                                  "+ WARLORD: Char1: Overlord\n+++++++++++++++\n\n");
    for (int i = 0; i < kUnits; ++i) {
        // Units are numbered Char1 to Char40 from i + 1.
        text += QStringLiteral("Char%1: 10x ").arg(i + 1) + unitName(i) +
                QStringLiteral(" (75 pts)\n• 9x Model: Gauss flayer\n"
                               "• 1x Leader: Gauss blaster, Voidblade\n\n");
    }
    return text;
}

// The same 40-unit body follows both the detailed header and the WTC header, so those two texts
// differ only in their header.
QString kestrineBody()
{
    QString text = QStringLiteral("CHARACTERS:\n");
    for (int i = 0; i < kUnits; ++i) {
        text += unitName(i) + QStringLiteral(" (75 pts)\n  • 9x Model\n    • 9x Gauss flayer\n"
                                             "  • 1x Leader\n    • Gauss blaster\n"
                                             "    • Voidblade\n");
    }
    return text;
}

QString detailedText()
{
    return QStringLiteral(
               "Tomb World - Necrons - Purge the Foe - Awakened Dynasty (3,000 Points)\n\n") +
           kestrineBody();
}

QString wtcText()
{
    return QStringLiteral("++++++++++++++++\nList Name: Tomb World\nFactions Used: Necrons\n"
                          "Army Points: 3,000\nDetachment(s): Awakened Dynasty\n"
                          "++++++++++++++++\n\n") +
           kestrineBody();
}

void parse(benchmark::State &state, const QString &text, const char *format)
{
    // The whole parse is timed on each iteration, the format detection included.
    for (auto _ : state) {
        std::optional<ParsedListText> parsed = parseTextFormat(text);
        // A text read as another format or with a unit count other than 40 ends the benchmark with
        // an error instead of reporting a time for the wrong work.
        if (!parsed || parsed->formatId != QLatin1String(format) ||
            parsed->recipe.units.size() != size_t(kUnits)) {
            state.SkipWithError("text not read as expected");
            return;
        }
        benchmark::DoNotOptimize(parsed);
    }
}

void BM_OfficialApp(benchmark::State &state)
{
    parse(state, officialAppText(), "gw-11e");
}
void BM_Tournament(benchmark::State &state)
{
    parse(state, tournamentText(), "nr-tournament");
}
void BM_KestrineDetailed(benchmark::State &state)
{
    parse(state, detailedText(), "ks-detailed");
}
void BM_KestrineWtc(benchmark::State &state)
{
    parse(state, wtcText(), "ks-wtc");
}

// One 20,000-character line of the shapes that make the unit patterns backtrack, after a valid
// list in each format.
void BM_LongLine(benchmark::State &state)
{
    // "(1 pts" is 6 characters, so 3,300 copies make 19,800, and the 12-character tail brings the
    // line to 19,812.
    const QString line =
        QString(QStringLiteral("(1 pts")).repeated(3300) + QStringLiteral(") 1 points x");
    // Five texts: each valid list with the line appended, then the line alone; their parse results
    // are not checked.
    const QStringList texts{officialAppText() + line, tournamentText() + line,
                            detailedText() + line, wtcText() + line, line};
    for (auto _ : state) {
        for (const QString &text : texts)
            benchmark::DoNotOptimize(parseTextFormat(text));
    }
}

} // namespace

BENCHMARK(BM_OfficialApp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tournament)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestrineDetailed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestrineWtc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLine)->Unit(benchmark::kMillisecond);
