/*
 * Checks the chip rows in RuleChips: rules and keywords become buttons, and clicking one opens a
 * RuleDialog. openDialog finds that dialog as a child of the window through its object name. An
 * empty rule or keyword list builds no row at all and returns nullptr. Rule chips show their own
 * description, with a fallback when it is empty. Keyword chips fetch theirs through a describer
 * callback, and for a selection that describer is given the selection's rules.
 */
#include "uikit/rule_chips.h"

#include "uikit/rule_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrine {

namespace {

RuleDialog *openDialog(QWidget &window)
{
    // Relies on the dialog being parented to the window and named "ruleDialog".
    return window.findChild<RuleDialog *>(QStringLiteral("ruleDialog"));
}

} // namespace

TEST(RuleChips, RulesBecomeChipsThatOpenTheirDescription)
{
    QWidget window;
    window.resize(200, 300);
    EXPECT_EQ(RuleChips::buildRules(&window, {}), nullptr);
    QWidget *row = RuleChips::buildRules(
        &window, {{QStringLiteral("Deep Strike"), QStringLiteral("Arrives from reserve.")},
                  {QStringLiteral("Stealth"), QString()},
                  {QStringLiteral("Feel No Pain 5+"), QStringLiteral("Ignore wounds.")}});
    ASSERT_NE(row, nullptr);
    // A fixed 200 width is narrower than the three chips together, so the third has to wrap to a
    // lower line.
    row->setFixedWidth(200);
    window.show();
    const auto chips = row->findChildren<QPushButton *>(QStringLiteral("ruleChip"));
    ASSERT_EQ(chips.size(), 3);
    EXPECT_GT(chips[2]->y(), chips[0]->y()) << "the row wraps";

    // Stealth has an empty description, so its dialog must show the fallback text.
    QTest::mouseClick(chips[1], Qt::LeftButton);
    RuleDialog *dialog = openDialog(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Stealth"));
    EXPECT_TRUE(dialog->bodyHtml().contains(QStringLiteral("No description available.")));
    dialog->reject();
}

TEST(RuleChips, KeywordChipsAskForTheKeywordsDescription)
{
    QWidget window;
    // The keyword and the label are passed apart: the dialog title and the describer get
    // "Infantry", and the chip shows "Infantry*".
    QWidget *chip = RuleChips::buildKeywordChip(&window, QStringLiteral("Infantry"),
                                                QStringLiteral("Infantry*"),
                                                [](const QString &keyword) {
                                                    return keyword + QStringLiteral(" rules");
                                                });
    window.show();
    EXPECT_EQ(static_cast<QPushButton *>(chip)->text(), QStringLiteral("Infantry*"));
    QTest::mouseClick(static_cast<QPushButton *>(chip), Qt::LeftButton);
    RuleDialog *dialog = openDialog(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Infantry"));
    EXPECT_TRUE(dialog->bodyHtml().contains(QStringLiteral("Infantry rules")));
    dialog->reject();
}

TEST(RuleChips, KeywordChipRowsDescribeKeywordsFromTheSelection)
{
    QWidget window;
    auto trooper = std::make_shared<Profile>();
    trooper->id = QStringLiteral("p1");
    auto unit = std::make_shared<Selection>(QStringLiteral("u"), QStringLiteral("Unit"),
                                            QStringLiteral("e"), 1);
    unit->profiles = ProfileList{trooper};
    unit->rules = SharedList<Rule>{std::make_shared<const Rule>(
        QStringLiteral("r"), QStringLiteral("Grenades"), QStringLiteral("Throw one."), false)};
    // Returns the first rule whose name equals the keyword, or nothing.
    const KeywordDescriber byName = [](const QString &keyword, const SharedList<Rule> &rules) {
        for (const auto &rule : rules) {
            if (rule->name == keyword)
                return std::optional(rule->description());
        }
        return std::optional<QString>();
    };
    EXPECT_EQ(RuleChips::buildKeywordChips(&window, {}, unit, trooper, {}, byName), nullptr);
    // Each pair is a keyword and its chip label. The shared rule list is empty, so "Grenades" can
    // only be found among the unit's rules.
    QWidget *row = RuleChips::buildKeywordChips(
        &window,
        {{QStringLiteral("Grenades"), QStringLiteral("Grenades")},
         {QStringLiteral("Fly"), QStringLiteral("Fly*")}},
        unit, trooper, {}, byName);
    ASSERT_NE(row, nullptr);
    window.show();
    const auto chips = row->findChildren<QPushButton *>(QStringLiteral("keywordChip"));
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[1]->text(), QStringLiteral("Fly*"));
    QTest::mouseClick(chips[0], Qt::LeftButton);
    RuleDialog *dialog = openDialog(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->bodyHtml().contains(QStringLiteral("Throw one.")));
    dialog->reject();
}

} // namespace kestrine
