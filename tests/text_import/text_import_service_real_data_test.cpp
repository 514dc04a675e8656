#include "import_fixture.h"

#include "foundation/errors.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

using TextImportRealData = ImportFixture;

TEST_F(TextImportRealData, TheOfficialAppTextBuildsItsNecronList)
{
    ASSERT_TRUE(installed);
    for (const QString file : {u"gw_english.txt"_s, u"gw_french.txt"_s, u"ks_detailed.txt"_s, u"ks_wtc.txt"_s, u"nr_tournament.txt"_s}) {
    std::cout << "=== " << file.toStdString() << "\n";
    const ImportResult result = import(listText(file));
    const ArmyList &list = *result.list;
    for (const QString &line : warningTexts(result))
        std::cout << "W: " << line.toStdString() << "\n";
    for (const ForcePtr &force : list.forces())
        for (const SelectionPtr &unit : force->selections)
            std::cout << "U: " << unit->name.toStdString() << " id=" << unit->id.toStdString() << " attached=" << unit->attached.value_or(u"-"_s).toStdString() << " warlord=" << holds(*unit, u"Warlord"_s) << "\n";
    for (const QString n : {u"Battle Size"_s, u"Detachment"_s})
        for (const SelectionPtr &c : unitNamed(list, n)->selections.value_or(SelectionList{})) std::cout << n.toStdString() << " > " << c->name.toStdString() << "\n";
    std::cout << "veil " << holds(*unitNamed(list, u"Overlord"_s), u"Veil of Darkness"_s) << "\n";
    std::cout << list.name.toStdString() << " " << list.catalogue.toStdString() << " " << list.points << "\n";
    }
}

} // namespace
} // namespace kestrine::test
