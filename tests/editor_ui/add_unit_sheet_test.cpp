/*
 * Drives the add-unit sheet through its filters and controls. The fixture offers four candidates,
 * records each add, and vetoes Apothecary through the second callback. The tests check sorting,
 * trimmed case-insensitive search and vetoed adds, and a maximum-points field that follows a
 * points-left provider until the user types. They also cover a spare-models filter driven by hobby
 * stage totals, and reference and add buttons whose check mark is timed by an overriding manual
 * clock. A last test checks the sheet width helper on its own.
 */
#include "editor/ui/add_unit_sheet.h"

#include "support/manual_clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// The name serves as both id and display name, so candidates can be found by name.
AddUnitCandidate candidate(const QString &name, const QString &category, int index, qint64 points)
{
    auto entry = std::make_shared<SelectionEntry>();
    entry->id = name;
    entry->name = name;
    return {entry, category, index, points};
}

// Returns the names in the sheet's current listed order.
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
    // Candidates carry category, index and points. Only Apothecary gets a veto reason, which
    // blocks adding it.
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

    // Declared before sheet so it is built before, and destroyed after, the sheet whose add
    // callback appends to it.
    QStringList adds;
    AddUnitSheet sheet;
};

TEST_F(AddUnitSheetTest, SortsByEachKeyWithNamesIgnoringCaseBreakingTies)
{
    // Name order ignores case, so "rhino" sorts last. Category order follows the index (Character
    // 1, Battleline 2, Dedicated Transport 4), not the category text. Equal keys fall back to name
    // order, so Captain stays before Intercessor Squad at 80 points, even when sorting by
    // descending points.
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
        // Sort keys are selected by item data rather than by visible label.
        sheet.sortBox()->setCurrentIndex(sheet.sortBox()->findData(c.key));
        EXPECT_EQ(names(sheet), c.expected) << c.key.toStdString();
    }
}

TEST_F(AddUnitSheetTest, SearchFiltersByNameAndBlockedCandidatesAreNotAdded)
{
    // Leading and trailing spaces are trimmed and case is ignored, so "  CAP " matches only
    // Captain.
    sheet.searchField()->setText(QStringLiteral("  CAP "));
    EXPECT_EQ(names(sheet), QStringList{u"Captain"_qs});
    sheet.searchField()->setText(QStringLiteral("zzz"));
    EXPECT_TRUE(sheet.listed().empty());
    sheet.searchField()->clear();
    // The vetoed Apothecary returns false and never reaches the add callback.
    EXPECT_TRUE(sheet.addNamed(QStringLiteral("Captain")));
    EXPECT_FALSE(sheet.addNamed(QStringLiteral("Apothecary")));
    EXPECT_EQ(adds, QStringList{u"Captain"_qs});
}

TEST_F(AddUnitSheetTest, MaximumPointsFollowThePointsLeftUntilTheUserTypes)
{
    std::optional<qint64> left = -200;
    sheet.setPointsLeft([&left] { return left; });
    // Over the limit the field shows 0; the filter keeps only free candidates.
    EXPECT_EQ(sheet.maxPointsField()->text(), u"0");
    sheet.pointsFilter()->setChecked(true);
    EXPECT_TRUE(sheet.listed().empty());
    left = 78;
    // The provider is read again only on rebuild. At 78, Apothecary (50) and rhino (75) fit, while
    // both 80-point units do not.
    sheet.rebuild();
    EXPECT_EQ(sheet.maxPointsField()->text(), u"78");
    EXPECT_EQ(names(sheet), (QStringList{u"Apothecary"_qs, u"rhino"_qs}));
    EXPECT_TRUE(sheet.resetMaxPointsButton()->isHidden());

    // Typing stops the following until the reset button is used.
    sheet.maxPointsField()->selectAll();
    // Selecting all first makes the typed text replace the 78.
    QTest::keyClicks(sheet.maxPointsField(), u"80"_qs);
    left = 10;
    sheet.rebuild();
    EXPECT_EQ(sheet.maxPointsField()->text(), u"80");
    // The typed 80 now holds, so all four candidates (50 to 80 points) pass the filter.
    EXPECT_EQ(sheet.listed().size(), 4u);
    EXPECT_FALSE(sheet.resetMaxPointsButton()->isHidden());
    // Reset returns the field to following the provider, which now reports 10.
    sheet.resetMaxPointsButton()->click();
    EXPECT_EQ(sheet.maxPointsField()->text(), u"10");
    EXPECT_TRUE(sheet.resetMaxPointsButton()->isHidden());
    sheet.pointsFilter()->setChecked(false);
    EXPECT_EQ(sheet.listed().size(), 4u);
}

TEST_F(AddUnitSheetTest, WithoutALimitTheTypedMaximumStaysAndTheResetNeverShows)
{
    // Without a limit the filter keeps everything while the field is empty.
    sheet.setPointsLeft([] { return std::optional<qint64>(); });
    sheet.pointsFilter()->setChecked(true);
    EXPECT_EQ(sheet.listed().size(), 4u);
    QTest::keyClicks(sheet.maxPointsField(), u"60"_qs);
    sheet.rebuild();
    EXPECT_EQ(sheet.maxPointsField()->text(), u"60");
    EXPECT_TRUE(sheet.resetMaxPointsButton()->isHidden());
    // The typed 60 admits only Apothecary at 50 points. The reset stays hidden because there is no
    // limit to return to.
    EXPECT_EQ(names(sheet), QStringList{u"Apothecary"_qs});
}

TEST_F(AddUnitSheetTest, SpareModelsFilterCountsLaterStagesAndFallsBackToTheName)
{
    HobbyUnitTotals totals;
    totals.insert(u"Captain"_qs, {{u"built"_qs, 1}});
    totals.insert(u"Intercessor Squad"_qs, {{u"unbuilt"_qs, 5}});
    totals.insert(u"rhino"_qs, {{u"based"_qs, 1}});
    // Totals are keyed by candidate name, and the second argument is left empty.
    sheet.setHobbyTotals([&totals] { return totals; }, {});
    ASSERT_NE(sheet.spareStageBox(), nullptr);
    EXPECT_EQ(sheet.listed().size(), 4u);
    // Choosing a stage turns the filter on at once.
    sheet.spareStageBox()->setCurrentIndex(sheet.spareStageBox()->findData(u"built"_qs));
    // setCurrentIndex does not emit activated, so the user's choice is simulated by emitting it.
    Q_EMIT sheet.spareStageBox()->activated(sheet.spareStageBox()->currentIndex());
    EXPECT_TRUE(sheet.spareOnlyBox()->isChecked());
    // Choosing "built" also counts later stages: Captain is built and rhino is based, while the
    // unbuilt Intercessors drop out.
    EXPECT_EQ(names(sheet), (QStringList{u"Captain"_qs, u"rhino"_qs}));
    sheet.spareStageBox()->setCurrentIndex(sheet.spareStageBox()->findData(u"painted"_qs));
    Q_EMIT sheet.spareStageBox()->activated(sheet.spareStageBox()->currentIndex());
    // At "painted" only rhino's based model still counts.
    EXPECT_EQ(names(sheet), QStringList{u"rhino"_qs});
}

TEST_F(AddUnitSheetTest, ReferenceButtonsOpenTheirCandidateAndTheCheckMarkClearsAfterASecond)
{
    test::ManualClock manual(clock().now());
    // The override lets advance() drive the one-second check mark instead of real time.
    ScopedClockOverride override(manual);
    QStringList opened;
    sheet.setReferenceAction([&opened](const AddUnitCandidate &c) { opened << c.entry->name; });
    const auto buttons = sheet.findChildren<QToolButton *>(u"referenceButton"_qs);
    ASSERT_EQ(buttons.size(), 4);
    // The first reference button belongs to Apothecary, the first candidate in the initial order.
    buttons.front()->click();
    EXPECT_EQ(opened, QStringList{u"Apothecary"_qs});

    const auto addButtonOf = [this](const QString &name) -> QToolButton * {
        for (QToolButton *button : sheet.findChildren<QToolButton *>(u"candidateAdd"_qs)) {
            if (button->toolTip() == u"Add "_qs + name)
                return button;
        }
        return nullptr;
    };
    addButtonOf(u"Captain"_qs)->click();
    // Deferred deletions are delivered before each lookup, so only buttons still alive are
    // searched.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(addButtonOf(u"Captain"_qs)->text(), u"✓");
    // After exactly one second the check mark reverts to "+".
    manual.advance(std::chrono::milliseconds(1000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(addButtonOf(u"Captain"_qs)->text(), u"+");
    EXPECT_EQ(adds, QStringList{u"Captain"_qs});
    // The vetoed candidate's add button is disabled.
    EXPECT_FALSE(addButtonOf(u"Apothecary"_qs)->isEnabled());
}

TEST(CategorySheetWidth, KeepsItsInsetAndCapsOnRoomyWindows)
{
    // Narrow windows get a width below the window's own, and roomy ones are capped at 500.
    EXPECT_EQ(categorySheetWidth(380), 364);
    EXPECT_EQ(categorySheetWidth(400), 368);
    EXPECT_EQ(categorySheetWidth(1200), 500);
}

} // namespace
} // namespace kestrine
