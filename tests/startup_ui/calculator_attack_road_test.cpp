/*
 * Drives the dice calculator through the running application's window. It builds a saved roster of
 * three units and opens the calculator for its Captain. It then adds and removes attacking units,
 * lowers models left, picks pistols, a weapon count, a weapon mode and an excluded weapon, edits a
 * characteristic, adds a keyword, and pins the results for comparison. Widgets are found by object
 * name among those actually shown, and each step waits until the model and the page agree. The
 * phase is prefixed DISABLED_, so a normal run skips it; the fixture test at the end starts it
 * through runPhase.
 */
#include "road_support.h"

#include "app/app_controller.h"
#include "calculator/mathhammer_screen_model.h"
#include "calculator/mathhammer_unit_sources.h"
#include "calculator/ui/mathhammer_count_dialog.h"
#include "calculator/ui/mathhammer_screen.h"
#include "calculator/ui/mathhammer_unit_picker.h"
#include "foundation/services.h"
#include "rules/engine/profile_key.h"
#include "support/screenshot.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

// The attack side of the dice calculator in the running application, over a real roster of a
// Captain and an Intercessor Squad: a second attacking unit, the models left, the weapons that
// fire, an edited characteristic, an added keyword and a pinned comparison.

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;
using road::RunningApplication;
using road::waitUntil;

bool visibleInside(const QWidget &root, const QWidget *widget)
{
    // Walks from the widget up to root and fails on the first widget whose own hidden flag is set.
    // A null widget never counts as shown.
    for (const QWidget *w = widget; w && w != &root; w = w->parentWidget()) {
        if (w->isHidden())
            return false;
    }
    return widget != nullptr;
}

template <typename W = QWidget> W *shownIn(const QWidget &root, const QString &name)
{
    // findChildren searches the whole subtree, so the first widget of that type and name that is
    // shown is returned, and hidden ones of the same name are skipped.
    for (W *widget : root.findChildren<W *>(name)) {
        if (visibleInside(root, widget))
            return widget;
    }
    return nullptr;
}

// The widget once the page's rebuild has shown it.
template <typename W = QWidget> W *waitShownIn(const QWidget &root, const QString &name)
{
    W *found = nullptr;
    // The lambda stores each lookup in found, so the widget from the successful poll is returned.
    // On timeout the failure names the widget, and null is returned.
    EXPECT_TRUE(waitUntil([&] { return (found = shownIn<W>(root, name)) != nullptr; })) << name.toStdString();
    return found;
}

// A shown top-level window (a dialog or sheet) of that object name.
template <typename W = QWidget> W *topLevel(const QString &name)
{
    // Dialogs and sheets open as separate top-level windows, so they are searched among all
    // visible top-level widgets. A name match of another type gives null without searching
    // further.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && top->isVisible())
            return dynamic_cast<W *>(top);
    }
    return nullptr;
}

template <typename W = QWidget> W *waitTopLevel(const QString &name)
{
    W *found = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (found = topLevel<W>(name)) != nullptr; })) << name.toStdString() << " did not open";
    return found;
}

// The row or entry of the weapon table for a weapon.
QWidget *weaponRow(const QWidget &screen, const QString &weapon)
{
    // Rows are searched under both object names, weaponRow first, and matched by their weapon
    // property.
    for (const QString &name : {u"weaponRow"_s, u"weaponEntry"_s}) {
        for (QWidget *row : screen.findChildren<QWidget *>(name)) {
            if (visibleInside(screen, row) && row->property("weapon").toString() == weapon)
                return row;
        }
    }
    return nullptr;
}

QPushButton *statCell(const QWidget &row, const QString &characteristic)
{
    // Matches the characteristic property, for example "BS". Gives null when the row has no such
    // cell.
    for (QPushButton *cell : row.findChildren<QPushButton *>(u"statCell"_s)) {
        if (cell->property("characteristic").toString() == characteristic)
            return cell;
    }
    return nullptr;
}

QString firstDamage(const QWidget &screen)
{
    // Reads the first shown damage value inside the shown results section. It gives an empty
    // string when either is not shown, and later steps compare this text before and after an edit.
    QWidget *section = shownIn(screen, u"resultsSection"_s);
    auto *damage = section ? shownIn<QLabel>(*section, u"damageValue"_s) : nullptr;
    return damage ? damage->text() : QString();
}

// Saves two screenshots of the main window for each step, the current narrow size and then 1400 by
// 900, and leaves the window at 420 by 800 for the next step.
class Shots
{
public:
    explicit Shots(QMainWindow &window) : _window(window) {}

    // The page narrow and wide, then narrow again.
    void both(const QString &step)
    {
        // Each settle lets the layout finish after a resize before the shot is taken.
        settle();
        saveScreenshot(_window, u"attack_"_s + step + u"_narrow"_s);
        _window.resize(1400, 900);
        settle();
        saveScreenshot(_window, u"attack_"_s + step + u"_wide"_s);
        _window.resize(420, 800);
        settle();
    }

    static void of(QWidget &dialog, const QString &name)
    {
        settle();
        saveScreenshot(dialog, u"attack_"_s + name);
    }

private:
    QMainWindow &_window;
};

// The DISABLED_ prefix makes gtest skip this test in a normal run. The fixture test at the end
// starts it through runPhase.
TEST(CalculatorAttackRoadPhase, DISABLED_AddUnitsSetTheWeaponsEditAndPin)
{
    RunningApplication app;
    ASSERT_NE(app.home(), nullptr);
    auto *controller = Services::tryFind<AppController>();
    ASSERT_NE(controller, nullptr);
    // Builds and saves the roster. The lambda leaves the selections and the list unchanged.
    const ArmyListPtr list = road::buildSavedSpaceMarines(*controller, u"Attack Road"_s,
                                                          {u"Captain"_s, u"Intercessor Squad"_s, u"Hellblaster Squad"_s},
                                                          [](QHash<QString, SelectionPtr> &, ArmyList &) {});
    SelectionPtr captain;
    // The Captain is picked out of the first force by its selection name.
    for (const SelectionPtr &selection : list->forces().front()->selections) {
        if (selection->name == u"Captain")
            captain = selection;
    }
    ASSERT_TRUE(captain);
    // Clears any pin first, so the pin steps below start from none.
    MathhammerScreenModel::setPin(nullptr);
    Shots shots(app.window());

    MathhammerUnitSources::openFromBuilder(captain, list);
    MathhammerScreen *screen = nullptr;
    // The screen counts as ready only once its model has stopped loading and the weapon table is
    // shown.
    ASSERT_TRUE(waitUntil([&] {
        screen = dynamic_cast<MathhammerScreen *>(shownIn(app.window(), u"mathhammerScreen"_s));
        return screen && !screen->model().isLoading() && shownIn(*screen, u"weaponTable"_s);
    })) << "the Captain's calculator did not show";
    // The QPointer turns null if the screen is deleted. The final check asserts the screen
    // survived every step.
    QPointer<MathhammerScreen> guard(screen);
    MathhammerScreenModel &model = screen->model();
    auto *title = screen->findChild<QLabel *>(u"mathhammerTitle"_s);
    auto *points = screen->findChild<QLabel *>(u"mathhammerPoints"_s);
    EXPECT_EQ(title->text(), u"Captain");
    const QString captainPoints = points->text();

    // 1. "Add unit", "Your list", the Intercessor Squad; then remove it again.
    const auto addUnit = [&](const QString &name, int attacking) {
        auto *add = waitShownIn<QPushButton>(*screen, u"addUnitChip"_s);
        ASSERT_TRUE(add);
        add->click();
        auto *picker = waitTopLevel<MathhammerUnitPicker>(u"unitPicker"_s);
        ASSERT_TRUE(picker);
        EXPECT_TRUE(shownIn(*picker, u"unitSectionTitle"_s));
        Shots::of(*picker, u"1_picker"_s);
        ASSERT_TRUE(picker->chooseUnit(name)) << name.toStdString();
        ASSERT_TRUE(waitUntil([&] {
            int chips = 0;
            for (QPushButton *chip : screen->findChildren<QPushButton *>(u"unitChip"_s))
                chips += visibleInside(*screen, chip) ? 1 : 0;
            return chips == attacking;
        }));
    };
    const auto addSquad = [&] { addUnit(u"Intercessor Squad"_s, 2); };
    addSquad();
    ASSERT_EQ(model.attackers().length(), 2);
    // The title names the first unit and counts the rest, so two attackers give "Captain + 1
    // more".
    EXPECT_EQ(title->text(), u"Captain + 1 more");
    EXPECT_NE(points->text(), captainPoints) << "the points follow the attacking units";
    shots.both(u"1_two_units"_s);
    QPushButton *squadChip = nullptr;
    // The squad's chip is found by its text prefix. Its tooltip says that clicking it removes that
    // unit.
    for (QPushButton *chip : screen->findChildren<QPushButton *>(u"unitChip"_s)) {
        if (visibleInside(*screen, chip) && chip->text().startsWith(u"Intercessor Squad"))
            squadChip = chip;
    }
    ASSERT_TRUE(squadChip);
    EXPECT_EQ(squadChip->toolTip(), u"Remove unit");
    squadChip->click();
    // Removal goes back to one attacker, no chips, and the Captain's own title and points.
    ASSERT_TRUE(waitUntil([&] { return model.attackers().length() == 1 && !shownIn(*screen, u"unitChip"_s); }));
    EXPECT_EQ(title->text(), u"Captain");
    EXPECT_EQ(points->text(), captainPoints);
    addSquad();

    // 2. Models left, the pistol choice, a count by hand, another mode and a weapon taken out.
    auto *summary = waitShownIn<QPushButton>(*screen, u"modelsSummaryChip"_s);
    ASSERT_TRUE(summary) << "a narrow page sums the models left";
    summary->click();
    QWidget *sheet = waitTopLevel(u"modelsSheet"_s);
    ASSERT_TRUE(sheet);
    const QList<QToolButton *> minus = sheet->findChildren<QToolButton *>(u"sheetMinus"_s);
    ASSERT_GE(minus.size(), 2);
    // The last minus lowers one count. The model then holds one models-left entry, and the summary
    // chip text gains a trailing "*".
    minus.back()->click();
    EXPECT_EQ(model.modelsLeft().size(), 1);
    Shots::of(*sheet, u"2_models_sheet"_s);
    sheet->close();
    ASSERT_TRUE(waitUntil([&] {
        auto *chip = shownIn<QPushButton>(*screen, u"modelsSummaryChip"_s);
        return chip && chip->text().endsWith(u"*");
    }));
    // The squad offers a choice between pistols and other ranged weapons. Clicking it must make
    // the model fire pistols.
    if (auto *pistols = waitShownIn<QPushButton>(*screen, u"pistolsChoice"_s)) {
        pistols->click();
        ASSERT_TRUE(waitUntil([&] { return model.firePistols(); }));
    } else {
        ADD_FAILURE() << "the squad's models choose between pistols and other ranged weapons";
    }
    // A third unit brings a weapon with two modes, so the model gets a profile group to choose
    // from.
    addUnit(u"Hellblaster Squad"_s, 3);
    ASSERT_EQ(model.attackers().length(), 3);
    // The profile names are collected only for the failure message, if the Bolt Rifle row never
    // shows.
    QStringList names;
    for (const ProfilePtr &profile : model.singleProfiles())
        names.append(profile->name);
    ASSERT_FALSE(model.profileGroups().empty()) << "the plasma incinerator has two modes";
    QWidget *rifle = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (rifle = weaponRow(*screen, u"Bolt Rifle"_s)) != nullptr; }))
        << names.join(u", "_s).toStdString();
    auto *chip = shownIn<QPushButton>(*rifle, u"countChip"_s);
    ASSERT_TRUE(chip);
    // The count chip reads "x" followed by the count. After one plus and Save, it shows the count
    // plus one and ends with "*", marking a count set by hand.
    chip->click();
    auto *count = waitTopLevel<MathhammerCountDialog>(u"countDialog"_s);
    ASSERT_TRUE(count);
    const int before = count->value();
    count->plusButton()->click();
    Shots::of(*count, u"2_count_dialog"_s);
    count->findChild<QPushButton *>(u"countSave"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !model.countOverrides().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] {
        QWidget *row = weaponRow(*screen, u"Bolt Rifle"_s);
        auto *c = row ? shownIn<QPushButton>(*row, u"countChip"_s) : nullptr;
        return c && c->text().startsWith(u"x"_s + QString::number(before + 1)) && c->text().endsWith(u"*");
    }));
    QRadioButton *mode = nullptr;
    // Takes the last shown mode that is not yet chosen. Clicking it must make variant 1 the choice
    // for group 0.
    for (QRadioButton *radio : screen->findChildren<QRadioButton *>(u"profileChoice"_s)) {
        if (visibleInside(*screen, radio) && !radio->isChecked())
            mode = radio;
    }
    ASSERT_TRUE(mode);
    mode->click();
    ASSERT_TRUE(waitUntil([&] { return model.chosenVariant(0) == 1; }));
    QWidget *other = nullptr;
    // Takes the first other weapon that has a shown row, skipping the Bolt Rifle so its row stays
    // for the edits below.
    for (const ProfilePtr &profile : model.singleProfiles()) {
        if (profile->name == u"Bolt Rifle")
            continue;
        if ((other = weaponRow(*screen, profile->name)))
            break;
    }
    ASSERT_TRUE(other);
    const QString outName = other->property("weapon").toString();
    auto *include = shownIn<QCheckBox>(*other, u"includeBox"_s);
    ASSERT_TRUE(include && include->isChecked());
    // Unchecking the include box leaves exactly one excluded weapon in the model.
    include->click();
    ASSERT_TRUE(waitUntil([&] { return model.excludedWeapons().size() == 1; }));
    shots.both(u"2_weapons"_s);

    // 3. BS edited, a keyword added: the table marks both with "*" and the results change.
    QString damage = firstDamage(*screen);
    rifle = weaponRow(*screen, u"Bolt Rifle"_s);
    ASSERT_TRUE(rifle);
    QPushButton *bs = statCell(*rifle, u"BS"_s);
    ASSERT_TRUE(bs);
    const QString printedBs = bs->text();
    bs->click();
    QWidget *editor = waitTopLevel(u"characteristicEditor"_s);
    ASSERT_TRUE(editor);
    auto *field = editor->findChild<QLineEdit *>(u"newValue"_s);
    EXPECT_EQ(field->text(), printedBs);
    // The value 9 is refused and the editor stays open. The value 2 is then accepted, and the cell
    // reads "2+*".
    field->setText(u"9"_s);
    editor->findChild<QPushButton *>(u"saveEdit"_s)->click();
    EXPECT_TRUE(editor->isVisible()) << "a refused value keeps the editor open";
    field->setText(u"2"_s);
    Shots::of(*editor, u"3_edit"_s);
    editor->findChild<QPushButton *>(u"saveEdit"_s)->click();
    ASSERT_TRUE(waitUntil([&] {
        QWidget *row = weaponRow(*screen, u"Bolt Rifle"_s);
        QPushButton *cell = row ? statCell(*row, u"BS"_s) : nullptr;
        return cell && cell->text() == u"2+*" && firstDamage(*screen) != damage;
    })) << "the edit shows with * and the results follow";
    damage = firstDamage(*screen);
    // The row is looked up again because the page rebuilds its widgets after the edit.
    rifle = weaponRow(*screen, u"Bolt Rifle"_s);
    shownIn<QToolButton>(*rifle, u"addKeywordButton"_s)->click();
    QWidget *keywords = waitTopLevel(u"weaponKeywordsDialog"_s);
    ASSERT_TRUE(keywords);
    QPushButton *lethal = nullptr;
    // Lethal Hits is found among the offered keywords by its keyword property. Choosing it opens a
    // prompt confirmed with addKeyword.
    for (QPushButton *offered : keywords->findChildren<QPushButton *>(u"offeredKeyword"_s)) {
        if (offered->property("keyword").toString() == u"Lethal Hits")
            lethal = offered;
    }
    ASSERT_TRUE(lethal);
    lethal->click();
    QWidget *prompt = waitTopLevel(u"keywordPrompt"_s);
    ASSERT_TRUE(prompt);
    prompt->findChild<QPushButton *>(u"addKeyword"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return keywords->findChild<QPushButton *>(u"addedKeywordChip"_s) != nullptr; }));
    Shots::of(*keywords, u"3_keywords"_s);
    // After Done, the row shows the added keyword starting "Lethal Hits*", and the damage changes
    // again.
    keywords->findChild<QPushButton *>(u"keywordsDone"_s)->click();
    ASSERT_TRUE(waitUntil([&] {
        QWidget *row = weaponRow(*screen, u"Bolt Rifle"_s);
        auto *added = row ? shownIn<QPushButton>(*row, u"addedKeyword"_s) : nullptr;
        return added && added->text().startsWith(u"Lethal Hits*") && firstDamage(*screen) != damage;
    })) << "the added keyword shows with * and the results follow";
    shots.both(u"3_edits"_s);

    // 4. Pin, raise AP: badges and the comparison line; freeze and unfreeze; unpin.
    waitShownIn<QPushButton>(*screen, u"pinChip"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return shownIn(*screen, u"pinnedChip"_s) != nullptr; }));
    // Right after pinning, the pinned loadout equals the current one, so no comparison line shows.
    EXPECT_FALSE(shownIn(*screen, u"comparisonLine"_s)) << "the pinned loadout is the current one";
    QWidget *ap = nullptr;
    // The AP stepper is found by its label property. Raising it by one makes the results differ
    // from the pin and shows the delta badges.
    for (QWidget *stepper : screen->findChildren<QWidget *>(u"modifierStepper"_s)) {
        if (visibleInside(*screen, stepper) && stepper->property("label").toString() == u"AP")
            ap = stepper;
    }
    ASSERT_TRUE(ap);
    ap->findChild<QToolButton *>(u"upArrow"_s)->click();
    ASSERT_TRUE(waitUntil([&] {
        QWidget *section = shownIn(*screen, u"resultsSection"_s);
        return shownIn(*screen, u"comparisonLine"_s) && section && shownIn(*section, u"deltaBadge"_s);
    })) << "a raised AP compares every result with the pin";
    shots.both(u"4_pinned"_s);
    // The pin starts frozen, so the first click unfreezes it and the second freezes it again. The
    // comparison line shows only while frozen, since an unfrozen pin takes the current modifiers
    // as well.
    for (const bool frozen : {false, true}) {
        QWidget *pinned = shownIn(*screen, u"pinnedChip"_s);
        ASSERT_TRUE(pinned);
        shownIn<QToolButton>(*pinned, u"freezeToggle"_s)->click();
        ASSERT_TRUE(waitUntil([&] { return MathhammerScreenModel::pin()->frozen() == frozen; }));
        EXPECT_TRUE(waitUntil([&] { return (shownIn(*screen, u"comparisonLine"_s) != nullptr) == frozen; }))
            << "unfrozen, the same loadout under other modifiers is the pinned one";
        auto *toggle = waitShownIn<QToolButton>(*screen, u"freezeToggle"_s);
        ASSERT_TRUE(toggle);
        EXPECT_EQ(toggle->isChecked(), frozen);
        EXPECT_EQ(toggle->toolTip(), frozen ? u"Modifiers frozen as pinned"_s : u"Using the current modifiers"_s);
    }
    // Unpinning clears the model's pin and brings back the pin chip and no comparison line.
    shownIn<QToolButton>(*shownIn(*screen, u"pinnedChip"_s), u"unpinButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !MathhammerScreenModel::pin() && shownIn(*screen, u"pinChip"_s); }));
    EXPECT_FALSE(shownIn(*screen, u"comparisonLine"_s));
    EXPECT_TRUE(guard) << outName.toStdString();
}

using CalculatorAttackRoadTest = road::RoadHome;

TEST_F(CalculatorAttackRoadTest, TheAttackIsBuiltEditedAndComparedOverARealRoster)
{
    // Starts the disabled phase by suite and test name, without its DISABLED_ prefix, through the
    // road fixture.
    runPhase(u"CalculatorAttackRoadPhase"_s, u"AddUnitsSetTheWeaponsEditAndPin"_s);
}

} // namespace
} // namespace kestrine::test
