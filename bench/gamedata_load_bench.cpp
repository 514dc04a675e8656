// Reading game data: the 10th-edition system with Space Marines and every catalogue it links (XML),
// and the 11th-edition files in the JSON form. Files are read into memory once, outside the timing.
#include "gamedata/catalogue_parser.h"
#include "gamedata/game_system_parser.h"
#include "gamedata/json_to_xml_converter.h"

#include "foundation/json.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace kestrine;

// Reads one file below the shared data directory whole; a file that cannot be opened yields an
// empty array, which is then parsed as it is.
QByteArray readData(const char *relative)
{
    QFile file(QStringLiteral(KESTRINE_SHARED_DATA_DIR "/") + QString::fromUtf8(relative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Filled on the first call and shared by both XML benchmarks, so the files are read from disk only
// once per process; the Space Marines catalogue must stay first because BM_SpaceMarinesCatalogue
// takes front().
const std::vector<QByteArray> &tenthCatalogues()
{
    static const std::vector<QByteArray> files = {
        readData("wh40k-10e/Imperium - Space Marines.cat"),
        readData("wh40k-10e/Imperium - Agents of the Imperium.cat"),
        readData("wh40k-10e/Library - Titans.cat"),
        readData("wh40k-10e/Imperium - Imperial Knights - Library.cat"),
        readData("wh40k-10e/Library - Astartes Heresy Legends.cat"),
        readData("wh40k-10e/Unaligned Forces.cat"),
        readData("wh40k-10e/Imperium - Ultramarines.cat"),
    };
    return files;
}

void BM_TenthEditionXml(benchmark::State &state)
{
    static const QByteArray system = readData("wh40k-10e/Warhammer 40,000.gst");
    const auto &catalogues = tenthCatalogues();
    // The total size of the system file and all seven catalogues, computed before the loop so that
    // SetBytesProcessed reports the throughput of the whole set.
    int64_t bytes = system.size();
    for (const QByteArray &file : catalogues)
        bytes += file.size();
    for (auto _ : state) {
        // Each iteration parses the system file and then every catalogue separately; DoNotOptimize
        // keeps the discarded results from being optimised away.
        benchmark::DoNotOptimize(GameSystemParser::parseGameSystem(QByteArrayView(system)));
        for (const QByteArray &file : catalogues)
            benchmark::DoNotOptimize(CatalogueParser::parseCatalogue(QByteArrayView(file)));
    }
    // For example, 10 iterations over 5,000,000 bytes report 50,000,000 bytes processed.
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_TenthEditionXml)->Unit(benchmark::kMillisecond);

void BM_SpaceMarinesCatalogue(benchmark::State &state)
{
    const QByteArray &file = tenthCatalogues().front();
    for (auto _ : state)
        benchmark::DoNotOptimize(CatalogueParser::parseCatalogue(QByteArrayView(file)));
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_SpaceMarinesCatalogue)->Unit(benchmark::kMillisecond);

// Decoding, conversion to the element tree and reading, as the loader does for a .json file.
void BM_EleventhEditionJson(benchmark::State &state)
{
    static const QByteArray system = readData("wh40k-11e/Warhammer 40,000.json");
    static const std::vector<QByteArray> catalogues = {readData("wh40k-11e/Necrons.json"),
                                                       readData("wh40k-11e/Unaligned Forces.json")};
    int64_t bytes = system.size();
    for (const QByteArray &file : catalogues)
        bytes += file.size();
    for (auto _ : state) {
        // The tree is a local of the iteration, so building and freeing it are both inside the
        // timing; the parser reads from its root element.
        const xml::Document systemTree = JsonToXmlConverter::toElement(parseJson(system));
        benchmark::DoNotOptimize(GameSystemParser::parseGameSystemElement(systemTree.root()));
        // Each catalogue goes through the same decode, convert and read steps as the system file.
        for (const QByteArray &file : catalogues) {
            const xml::Document tree = JsonToXmlConverter::toElement(parseJson(file));
            benchmark::DoNotOptimize(CatalogueParser::parseCatalogueElement(tree.root()));
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_EleventhEditionJson)->Unit(benchmark::kMillisecond);

// The JSON decoding alone, to tell it apart from conversion and reading.
void BM_EleventhEditionJsonDecodeOnly(benchmark::State &state)
{
    static const QByteArray file = readData("wh40k-11e/Necrons.json");
    // The Necrons file is also the first catalogue of BM_EleventhEditionJson, so the two
    // throughputs can be compared directly.
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJson(file));
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_EleventhEditionJsonDecodeOnly)->Unit(benchmark::kMillisecond);

} // namespace
