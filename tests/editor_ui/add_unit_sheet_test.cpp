#include "editor/ui/add_unit_sheet.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

AddUnitCandidate candidate(const QString &name, const QString &category, int index, qint64 points)
{
    auto entry = std::make_shared<SelectionEntry>();
    entry->id = name;
    entry->name = name;
    return {entry, category, index, points};
}

QStringList names(const AddUnitSheet &sheet)
{
    QStringList result;
    for (const auto &listed : sheet.listed())
        result << listed.entry->name;
    return result;
}

class AddUnitSheetTest : public ::testing::Test
{
protected:
    AddUnitSheetTest()
        : sheet(QStringLiteral("Add unit"),
                {candidate(QStringLiteral("rhino"), QStringLiteral("Dedicated Transport"), 4, 75),
                 candidate(QStringLiteral("Captain"), QStringLiteral("Character"), 1, 80),
                 candidate(QStringLiteral("Intercessor Squad"), QStringLiteral("Battleline"), 2, 80),
                 candidate(QStringLiteral("Apothecary"), QStringLiteral("Character"), 1, 50)},
                [this](const AddUnitCandidate &added) { adds << added.entry->name; },
                [](const AddUnitCandidate &c) -> std::optional<QString> {
                    if (c.entry->name == u"Apothecary")
                        return QStringLiteral("One per force");
                    return std::nullopt;
                })
    {
    }

    QStringList adds;
    AddUnitSheet sheet;
};

TEST_F(AddUnitSheetTest, SortsByEachKeyWithNamesIgnoringCaseBreakingTies)
{
    const struct
    {
        QString key;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("name"), {u"Apothecary"_qs, u"Captain"_qs, u"Intercessor Squad"_qs, u"rhino"_qs}},
        {QStringLiteral("category"), {u"Apothecary"_qs, u"Captain"_qs, u"Intercessor Squad"_qs, u"rhino"_qs}},
        {QStringLiteral("pointsAsc"), {u"Apothecary"_qs, u"rhino"_qs, u"Captain"_qs, u"Intercessor Squad"_qs}},
        {QStringLiteral("pointsDesc"), {u"Captain"_qs, u"Intercessor Squad"_qs, u"rhino"_qs, u"Apothecary"_qs}},
    };
    for (const auto &c : cases) {
        sheet.sortBox()->setCurrentIndex(sheet.sortBox()->findData(c.key));
        EXPECT_EQ(names(sheet), c.expected) << c.key.toStdString();
    }
}

TEST_F(AddUnitSheetTest, SearchFiltersByNameAndBlockedCandidatesAreNotAdded)
{
    sheet.searchField()->setText(QStringLiteral("  CAP "));
    EXPECT_EQ(names(sheet), QStringList{u"Captain"_qs});
    sheet.searchField()->setText(QStringLiteral("zzz"));
    EXPECT_TRUE(sheet.listed().empty());
    sheet.searchField()->clear();
    EXPECT_TRUE(sheet.addNamed(QStringLiteral("Captain")));
    EXPECT_FALSE(sheet.addNamed(QStringLiteral("Apothecary")));
    EXPECT_EQ(adds, QStringList{u"Captain"_qs});
}

} // namespace
} // namespace kestrine
