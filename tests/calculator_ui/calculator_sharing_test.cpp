/*
 * Drives the calculator's sharing UI end to end. The export dialog copies a text summary and a PNG
 * of its card to the clipboard. It reports each result through the snackbar and ignores Escape. It
 * closes only through Close or when its model goes away. The Monte Carlo view enables its share
 * button once results exist and opens a summary dialog whose card lists the edited weapon and
 * modifiers. `CalculatorSharingTest` installs `RecordingBars` in `SetUp` and restores the previous
 * presenter in `TearDown`, so tests can assert snackbar titles. Helpers find toolbar actions by
 * tooltip and check the clipboard PNG.
 */
#include "summary_fixture.h"

#include "calculator/ui/mathhammer_export_dialog.h"
#include "calculator/ui/monte_carlo_summary_dialog.h"
#include "calculator/ui/monte_carlo_view.h"
#include "export/ui/shareable_export.h"
#include "foundation/app_snackbar.h"
#include "support/screenshot.h"
#include "wait_until.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;
using test::processEvents;
using test::waitUntil;

// Keeps every snackbar title in order, so tests can compare the whole sequence of messages.
class RecordingBars final : public MessageBarPresenter
{
public:
    void present(const MessageBar &bar) override { titles.push_back(bar.title); }
    std::vector<QString> titles;
};

// Returns the first tool button whose tooltip matches exactly. If none matches, it records a
// non-fatal failure and returns nullptr.
QToolButton *action(const QDialog &dialog, const QString &tooltip)
{
    for (QToolButton *button : dialog.findChildren<QToolButton *>()) {
        if (button->toolTip() == tooltip)
            return button;
    }
    ADD_FAILURE() << "no action " << tooltip.toStdString();
    return nullptr;
}

// The PNG on the clipboard decodes as PNG, is twice the card wide and is not one flat colour.
void expectCardImage(const QFrame &card)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasFormat(u"image/png"_s));
    QByteArray bytes = data->data(u"image/png"_s);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "png");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), card.width() * 2);
    // Takes the centre pixel as reference and samples every third pixel in both directions. It
    // stops at the first pixel that differs.
    const QRgb first = image.pixel(image.width() / 2, image.height() / 2);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 3) {
        for (int x = 0; x < image.width() && !varied; x += 3)
            varied = image.pixel(x, y) != first;
    }
    EXPECT_TRUE(varied) << "the image is blank";
}

class CalculatorSharingTest : public test::SummaryCalculationTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and the presenter installed afterwards. `previous`
        // keeps what was there so `TearDown` can put it back.
        SummaryCalculationTest::SetUp();
        previous = AppSnackbar::installPresenter(&bars);
        // A 420-wide window gives the export card its expected width of 396.
        window.resize(420, 900);
        window.show();
    }
    void TearDown() override
    {
        // The presenter is restored before the base fixture tears down, mirroring the order in
        // `SetUp`.
        AppSnackbar::installPresenter(previous);
        SummaryCalculationTest::TearDown();
    }

    RecordingBars bars;
    MessageBarPresenter *previous = nullptr;
    QWidget window;
};

TEST_F(CalculatorSharingTest, TheExportSummarySharesItsTextAndItsCard)
{
    std::unique_ptr<MathhammerScreenModel> model = fixtureCalculation();
    QPointer<MathhammerExportDialog> dialog = MathhammerExportDialog::openFor(*model, &window);
    // The card gets its size only after layout, so the test waits until it is shown and taller
    // than 100 px.
    ASSERT_TRUE(waitUntil([&] { return dialog && dialog->isVisible() && dialog->card()->height() > 100; }));
    EXPECT_EQ(dialog->card()->width(), 396) << "the window's width minus 24";
    test::saveScreenshot(*dialog, u"calculator_export_summary"_s);

    action(*dialog, u"Share/Copy Text"_s)->click();
    // The copied text must match the golden summary byte for byte.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(u"text/plain"_s), test::summaryGolden().toUtf8());
    action(*dialog, u"Share/Copy Image"_s)->click();
    expectCardImage(*dialog->card());
    // One "Copied" title per successful copy.
    EXPECT_EQ(bars.titles, (std::vector<QString>{u"Copied"_s, u"Copied"_s}));

    QTest::keyClick(dialog, Qt::Key_Escape);
    processEvents();
    EXPECT_TRUE(dialog && dialog->isVisible()) << "only Close closes the dialog";

    // A capture that gives nothing keeps the dialog open and says so.
    dialog->card()->hide();
    action(*dialog, u"Share/Copy Image"_s)->click();
    EXPECT_EQ(bars.titles.back(), u"Export Failed");
    EXPECT_TRUE(dialog->isVisible());

    action(*dialog, u"Close"_s)->click();
    // `QPointer` turns null once the dialog is deleted, so this proves Close destroys it.
    ASSERT_TRUE(waitUntil([&] { return !dialog; }));
}

TEST_F(CalculatorSharingTest, TheExportCardLeavesOutWhatIsNotThere)
{
    // A freshly started calculation with no modifiers set, so the modifier block is absent from
    // the card.
    std::unique_ptr<MathhammerScreenModel> model = started(arguments());
    QPointer<MathhammerExportDialog> dialog = MathhammerExportDialog::openFor(*model, &window);
    EXPECT_FALSE(dialog->card()->findChild<QWidget *>(u"exportModifiers"_s)) << "no modifier is active";
    int rows = 0;
    for (QWidget *widget : dialog->card()->findChildren<QWidget *>()) {
        // Target rows are recognised by their "targetRow" dynamic property rather than by type or
        // name.
        if (widget->property("targetRow").toBool())
            ++rows;
    }
    EXPECT_EQ(rows, 6) << "one row per listed target";
    // Destroying the screen model must close or delete the dialog that was opened for it.
    model.reset();
    ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); })) << "the dialog goes with its screen";
}

// Builds simulation inputs from a copy of the rifle profile. The copy is renamed, and its fourth
// characteristic becomes 5, matching the "::S" edit recorded below. The original key is mapped to
// index 0 with a count of 3, which the card shows as "(x3)". A damage modifier of -2 is expected
// to read "Damage: Half". The fixed seed makes repeated runs simulate the same rolls.
MathhammerSimulationInputs simulationInputs(const ProfilePtr &rifle, int models)
{
    auto parameters = std::make_shared<MonteCarloParameters>();
    Profile edited = *rifle;
    edited.name = u"➤ Bolt rifle - focused"_s;
    edited.characteristics[3].value = u"5"_s;
    parameters->weaponProfiles = {edited};
    parameters->originalProfileKeys.insert(0, profileKey(*rifle));
    parameters->profileCounts.insert(profileKey(*rifle), 3);
    parameters->target = {{"name", "Guards"}, {"number", models}, {"toughness", 4}, {"wounds", 1}, {"save", 4}, {"invul", 0}};
    parameters->modifiers = {{"hitModifier", 1}, {"damageModifier", -2}, {"criticalHitOn", 5}, {"indirectFire", 0}};
    parameters->seed = 7;
    MathhammerSimulationInputs inputs;
    inputs.target = parameters->target;
    inputs.isRanged = true;
    inputs.attackerTitle = u"Tactical Squad"_s;
    inputs.characteristicEdits.insert(profileKey(*rifle) + u"::S"_s, u"5"_s);
    inputs.parameters = parameters;
    return inputs;
}

TEST_F(CalculatorSharingTest, TheSimulationImageIsSharedOnceResultsExist)
{
    // Parented to the window, so the summary dialog opened by share is later found with
    // `window.findChild`.
    auto *view = new MonteCarloView(simulationInputs(rifle, 5), [] {}, &window);
    view->resize(400, 800);
    view->show();
    auto *share = view->findChild<QToolButton *>(u"simulationShare"_s);
    ASSERT_TRUE(share);
    EXPECT_FALSE(share->isEnabled()) << "no results yet";
    // The simulation can take a while, so this waits up to 60000 ms for results.
    ASSERT_TRUE(waitUntil([&] { return view->results().has_value(); }, 60000));
    // The share button is looked up again once results exist instead of reusing the earlier
    // pointer.
    share = view->findChild<QToolButton *>(u"simulationShare"_s);
    ASSERT_TRUE(share && share->isEnabled());
    share->click();
    MonteCarloSummaryDialog *dialog = nullptr;
    // The lambda stores the found dialog in the outer pointer as a side effect of the check.
    ASSERT_TRUE(waitUntil([&] { return (dialog = window.findChild<MonteCarloSummaryDialog *>()) && dialog->isVisible(); }));
    processEvents();
    test::saveScreenshot(*dialog, u"simulation_summary"_s);
    const auto texts = [dialog] {
        QStringList all;
        for (QLabel *label : dialog->card()->findChildren<QLabel *>())
            all.append(label->text());
        return all;
    }();
    // With 5 models the summary counts models killed rather than damage.
    EXPECT_TRUE(texts.contains(u"Models Killed"_s)) << "five models summarise the models killed";
    EXPECT_TRUE(texts.contains(u"Bolt rifle - focused (x3)"_s));
    EXPECT_TRUE(texts.contains(u"5*"_s)) << "the edited strength is marked";
    EXPECT_TRUE(texts.contains(u"Damage: Half"_s));
    action(*dialog, u"Share/Copy Image"_s)->click();
    expectCardImage(*dialog->card());
    EXPECT_TRUE(dialog->isVisible());
}

TEST(MonteCarloSummaryRules, StepAndModifierTexts)
{
    // The summary step is damage when "number" is missing or 1, and models killed for more models.
    EXPECT_EQ(MonteCarloSummaryDialog::summaryStep(Json::object()), u"damage");
    EXPECT_EQ(MonteCarloSummaryDialog::summaryStep({{"number", 1}}), u"damage");
    EXPECT_EQ(MonteCarloSummaryDialog::summaryStep({{"number", 5}}), u"modelsKilled");
    struct Case
    {
        Json modifiers;
        QStringList texts;
    };
    // "criticalWoundOn" and an indirect value of 0 add no text, and -2 damage reads "Half". AP
    // comes before Damage and Cover before the range text, whatever order the JSON keys have.
    for (const Case &c : {Case{Json::object(), {}},
                          Case{{{"damageModifier", -2}}, {u"Damage: Half"_s}},
                          Case{{{"damageModifier", 1}, {"apModifier", -1}}, {u"AP: -1"_s, u"Damage: +1"_s}},
                          Case{{{"criticalHitOn", 5}, {"criticalWoundOn", 6}}, {u"Crit Hit: 5+"_s}},
                          Case{{{"indirectFire", 0}}, {}},
                          Case{{{"indirectFire", 2}}, {u"Indirect (Unsighted)"_s}},
                          Case{{{"hitRerollLevel", 2}, {"woundRerollLevel", 4}}, {u"Hit: Reroll 1s & 2s"_s, u"Wound: Fish for Crits"_s}},
                          Case{{{"withinRange", 9}, {"cover", true}}, {u"Cover"_s, u"Within 9\""_s}}}) {
        SCOPED_TRACE(c.modifiers.dump());
        EXPECT_EQ(MonteCarloSummaryDialog::globalModifierTexts(c.modifiers), c.texts);
    }
}

TEST(ShareCardConstraints, FixTheWidthToTheWindow)
{
    QWidget narrow;
    narrow.resize(300, 600);
    QWidget wide;
    wide.resize(1000, 600);
    // The card width is the window width minus 24 (300 gives 276), with min and max equal. A
    // 1000-wide window is capped at 400.
    const ShareCardConstraints small = ShareableExport::shareCardConstraints(&narrow);
    EXPECT_EQ(small.minWidth, 276);
    EXPECT_EQ(small.maxWidth, 276);
    EXPECT_EQ(ShareableExport::shareCardConstraints(&wide).maxWidth, 400);
    QWidget hidden;
    // A widget never shown and a null widget both capture as an empty byte array.
    EXPECT_TRUE(ShareableExport::captureBoundaryPng(&hidden).isEmpty()) << "a card that is not on screen";
    EXPECT_TRUE(ShareableExport::captureBoundaryPng(nullptr).isEmpty());
}

} // namespace
} // namespace kestrine
