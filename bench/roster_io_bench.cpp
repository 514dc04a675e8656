// Reading and writing roster files: a 2,000-point roster of twenty Space Marines units, and the
// index rows of 200 roster files on disk.

#include "gamedata/roster_files.h"
#include "gamedata/roster_xml.h"
#include "gamedata/selection_id.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace kestrine {
namespace {

// Every cost is of type "pts" with the same id, and its value is stored as text.
std::shared_ptr<const Cost> points(int value)
{
    return std::make_shared<const Cost>(
        Cost{QStringLiteral("pts"), QStringLiteral("51b2-306e-1021-d207"), QString::number(value)});
}

ProfilePtr boltRifle()
{
    auto profile = std::make_shared<Profile>();
    profile->id = QStringLiteral("837b-6918-767-152b");
    profile->name = QStringLiteral("Bolt Rifle");
    profile->typeId = QStringLiteral("f77d-b953-8fa4-b762");
    profile->typeName = QStringLiteral("Ranged Weapons");
    const std::pair<const char *, const char *> values[] = {{"Range", "24\""},
                                                            {"A", "2"},
                                                            {"BS", "3+"},
                                                            {"S", "4"},
                                                            {"AP", "-1"},
                                                            {"D", "1"},
                                                            {"Keywords", "Assault, Heavy"}};
    for (const auto &[name, value] : values)
        profile->characteristics.emplace_back(QString::fromUtf8(name), QStringLiteral("t"),
                                              QString::fromUtf8(value));
    return profile;
}

Category category(const char *name, bool primary)
{
    Category c;
    // The id and entryId come from the name, so "Infantry" gives "cat-Infantry" and
    // "entry-Infantry".
    c.id = QStringLiteral("cat-") + QString::fromUtf8(name);
    c.entryId = QStringLiteral("entry-") + QString::fromUtf8(name);
    c.name = QString::fromUtf8(name);
    c.primary = primary;
    return c;
}

SelectionPtr weapon(const QString &parentPath, int number)
{
    // The weapon's path is the parent path plus two fixed segments, and its number copies the
    // model count passed in.
    auto s = std::make_shared<Selection>(
        generateUniqueId(), QStringLiteral("Bolt Rifle"),
        parentPath + QStringLiteral("::fd17-cf82-6413-f1d7::6155-c404-a228-cb72"), number);
    s->type = QStringLiteral("upgrade");
    s->profiles = ProfileList{boltRifle()};
    s->categories = std::vector<Category>{category("Ranged Weapon", false)};
    s->costs = SharedList<Cost>{points(0)};
    s->selections = SelectionList{};
    return s;
}

// An Intercessor-like unit of 100 points: sergeant and four models, each with weapons.
SelectionPtr unit(int index)
{
    const QString path = QStringLiteral("85b1-eb9a-17a6-e5be::8da0-4570-c3c-819f");
    // generateUniqueId gives each squad its own id, and the index in the name keeps the twenty
    // squads apart.
    auto squad = std::make_shared<Selection>(
        generateUniqueId(), QStringLiteral("Intercessor Squad %1").arg(index), path, 1);
    squad->type = QStringLiteral("unit");
    squad->costs = SharedList<Cost>{points(100)};
    squad->categories = std::vector<Category>{
        category("Infantry", false), category("Battleline", true), category("Imperium", false),
        category("Tacticus", false), category("Faction: Adeptus Astartes", false)};
    auto ability = std::make_shared<Profile>();
    ability->name = QStringLiteral("Objective Secured");
    ability->typeName = QStringLiteral("Abilities");
    ability->characteristics.emplace_back(
        QStringLiteral("Description"), QStringLiteral("d"),
        QStringLiteral("If you control an objective marker at the end of your Command phase and "
                       "this unit is within range of it, it remains under your control."));
    squad->profiles = ProfileList{ability};
    squad->rules = SharedList<Rule>{std::make_shared<Rule>(
        QStringLiteral("r1"), QStringLiteral("Oath of Moment"),
        QStringLiteral("At the start of your Command phase, select one enemy unit."), false)};
    // There are two model selections, a sergeant ×1 and Intercessors ×4, each with two weapons.
    // Models and weapons cost 0, so only the squad's 100 points count.
    for (const auto &[name, number] : {std::pair{"Intercessor Sergeant", 1}, {"Intercessor", 4}}) {
        const QString modelPath = path + QStringLiteral("::8ea3-b125-7273-5ffb");
        auto model = std::make_shared<Selection>(generateUniqueId(), QString::fromUtf8(name),
                                                 modelPath, number);
        model->type = QStringLiteral("model");
        model->entryGroupId = QStringLiteral("e371-90b3-5640-949");
        model->costs = SharedList<Cost>{points(0)};
        model->selections = SelectionList{weapon(modelPath, number), weapon(modelPath, number)};
        squad->children().push_back(model);
    }
    return squad;
}

// Twenty squads at 100 points each make 2,000 points, which matches the cost limit and the points
// field.
ArmyList twoThousandPointList()
{
    auto force = std::make_shared<Force>();
    force->id = QStringLiteral("bb9d-299a-ed60-2d8a");
    force->name = QStringLiteral("Army Roster");
    force->catalogueName = QStringLiteral("Imperium - Adeptus Astartes - Space Marines");
    for (int i = 0; i < 20; ++i)
        force->selections.push_back(unit(i));
    return ArmyList(
        {.id = generateUniqueId(),
         .name = QStringLiteral("Benchmark list"),
         .gameSystemId = QStringLiteral("sys-352e-adc2-7639-d6a9"),
         .forces = {force},
         .costLimits = {{QStringLiteral("cl"), QStringLiteral("pts"), QStringLiteral("2000")}},
         .catalogue = force->catalogueName,
         .points = 2000});
}

void BM_GenerateXml2000Points(benchmark::State &state)
{
    const ArmyList list = twoThousandPointList();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QString xml = ArmyListParser::generateXml(list);
        // QString::size counts UTF-16 code units, so the counter reports the characters of the
        // last XML, not its bytes.
        bytes = xml.size();
        benchmark::DoNotOptimize(xml);
    }
    state.counters["chars"] = double(bytes);
}
BENCHMARK(BM_GenerateXml2000Points)->Unit(benchmark::kMillisecond);

void BM_ParseArmyList2000Points(benchmark::State &state)
{
    // The XML is generated once, outside timing, and every iteration parses the same string.
    const QString xml = ArmyListParser::generateXml(twoThousandPointList());
    for (auto _ : state)
        benchmark::DoNotOptimize(ArmyListParser::parseArmyList(xml));
}
BENCHMARK(BM_ParseArmyList2000Points)->Unit(benchmark::kMillisecond);

void BM_ScanMetadataOf200Rosters(benchmark::State &state)
{
    QTemporaryDir dir;
    for (int i = 0; i < 200; ++i) {
        // Each file comes from a freshly built list with its own generated id, so the 200 file
        // names differ.
        ArmyList list = twoThousandPointList();
        QFile file(dir.filePath(list.id + QStringLiteral(".xml")));
        if (!file.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write the roster files");
        file.write(ArmyListParser::generateXml(list).toUtf8());
    }
    for (auto _ : state) {
        const auto scan = roster_files::scanMetadata(dir.path());
        // A scan that reads other than 200 rows skips the benchmark with an error instead of
        // timing a partial read.
        if (scan.rows.size() != 200)
            state.SkipWithError("not every roster was read");
        benchmark::DoNotOptimize(scan);
    }
}
BENCHMARK(BM_ScanMetadataOf200Rosters)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kestrine
