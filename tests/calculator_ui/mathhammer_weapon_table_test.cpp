/*
 * Tests the Mathhammer weapon table and the characteristic edit dialog against a real Intercessor
 * Squad from the Space Marines list fixture. SetUp registers in-memory preference and secure
 * storage, adds the squad and opens it through MathhammerUnitSources. That open records exactly
 * one push on the navigator, and the screen model is started with that push's argument. Each test
 * changes the model, builds a new MathhammerWeaponTable from it and finds the widgets by object
 * name. The editor test swaps in a recording message bar presenter and puts the previous one back
 * at the end.
 */
#include "calculator/mathhammer_screen_model.h"
#include "calculator/mathhammer_unit_sources.h"
#include "calculator/mathhammer_weapon_names.h"
#include "calculator/ui/mathhammer_characteristic_dialog.h"
#include "calculator/ui/mathhammer_weapon_table.h"

#include "push_recording_navigator.h"
#include "space_marines_fixture.h"
#include "wait_until.h"

#include "foundation/app_snackbar.h"
#include "foundation/preference_store.h"
#include "foundation/secure_storage_service.h"
#include "foundation/services.h"
#include "rules/engine/profile_key.h"
#include "support/memory_secure_store.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;
using test::runTask;

// Keeps every message bar it is given, in order, so a test can check the title, message and style
// of each one.
class RecordingBars final : public MessageBarPresenter
{
public:
    void present(const MessageBar &bar) override { bars.push_back(bar); }
    std::vector<MessageBar> bars;
};

// The weapon table of a real Intercessor Squad, built from a started screen model.
class MathhammerWeaponTableRealSquad : public test::SpaceMarinesList
{
protected:
    void SetUp() override
    {
        SpaceMarinesList::SetUp();
        Services::add<PreferenceStore>(PreferenceStore::memory());
        auto storage = std::make_shared<SecureStorageService>();
        // The storage finishes its init on the in-memory store before it is registered, so
        // anything that resolves the service gets one that is ready.
        runTask(storage->init(std::make_shared<test::MemorySecureStore>()));
        Services::add<SecureStorageService>(storage);
        const SelectionPtr squad = add(u"Intercessor Squad"_s);
        test::PushRecordingNavigator navigator;
        MathhammerUnitSources::openFromBuilder(squad, list);
        // Opening from the builder reports the screen through the navigator. Exactly one push is
        // required, because its second element is the argument that starts the model below.
        ASSERT_EQ(navigator.pushes.size(), 1u);
        MathhammerScreenModel::Environment environment;
        // The model runs with 11e rules switched off and asks the fixture's host for selection
        // costs.
        environment.is11eRules = [] { return false; };
        environment.selectionCost = [](const Selection &selection) { return host->calculateSelectionCost(selection); };
        model = std::make_unique<MathhammerScreenModel>(environment);
        ASSERT_TRUE(runTask(model->start(navigator.pushes[0].second)));
    }

    // Returns the first child whose object name is either weaponRow or weaponEntry and whose
    // "weapon" property equals the given name, or nullptr when there is none.
    QWidget *row(MathhammerWeaponTable &table, const QString &weapon)
    {
        for (QWidget *candidate : table.findChildren<QWidget *>()) {
            if ((candidate->objectName() == u"weaponRow" || candidate->objectName() == u"weaponEntry")
                && candidate->property("weapon").toString() == weapon)
                return candidate;
        }
        return nullptr;
    }

    // Searches the model's weapon profiles in order for an exact name match and returns the first
    // hit, or nullptr.
    ProfilePtr profileNamed(const QString &name)
    {
        for (const ProfilePtr &profile : model->weaponProfiles())
            if (profile->name == name)
                return profile;
        return nullptr;
    }

    ScopedServices services;
    std::unique_ptr<MathhammerScreenModel> model;
};

// A Hellblaster Squad is added as a second attacker, so each row must name its bearing unit. The
// plasma row is looked up by the base name of the first profile in the first profile group, and it
// needs one profileChoice widget per profile in that group.
TEST_F(MathhammerWeaponTableRealSquad, RowsShowModesBearersAndTheInsteadLineUntilACountIsSetByHand)
{
    ASSERT_TRUE(model->addAttacker(MathhammerUnitSources::attacker(add(u"Hellblaster Squad"_s), MathhammerUnitSource::ownList)));
    ASSERT_FALSE(model->profileGroups().empty()) << "the plasma incinerator has two modes";
    MathhammerWeaponTable table(*model, false);
    QWidget *plasma = row(table, weapon_names::baseName(model->profileGroups()[0].front()->name));
    ASSERT_TRUE(plasma);
    EXPECT_EQ(plasma->findChildren<QWidget *>(u"profileChoice"_s).size(), int(model->profileGroups()[0].size()));
    auto *bearers = plasma->findChild<QLabel *>(u"bearerText"_s);
    ASSERT_TRUE(bearers) << "with two units each weapon names its unit";
    EXPECT_TRUE(bearers->text().startsWith(u"Hellblaster Squad")) << bearers->text().toStdString();

    const ProfilePtr pistol = profileNamed(u"Bolt pistol"_s);
    ASSERT_TRUE(pistol);
    QWidget *pistolRow = row(table, pistol->name);
    ASSERT_TRUE(pistolRow);
    auto *instead = pistolRow->findChild<QLabel *>(u"insteadText"_s);
    ASSERT_TRUE(instead) << "the models with rifles fire those instead";
    EXPECT_TRUE(instead->text().startsWith(u"Firing other ranged weapons instead: ")) << instead->text().toStdString();
    // Before any override, the bolt pistol's count chip starts at x0 because the models with
    // rifles fire those instead.
    EXPECT_TRUE(pistolRow->findChild<QPushButton *>(u"countChip"_s)->text().startsWith(u"x0/"));

    // After a count override of 2, a newly built table has no instead line and marks the chip with
    // a trailing asterisk.
    model->setCountOverride(profileKey(*pistol), 2);
    MathhammerWeaponTable counted(*model, false);
    QWidget *countedRow = row(counted, pistol->name);
    EXPECT_FALSE(countedRow->findChild<QLabel *>(u"insteadText"_s)) << "a hand-set count has no instead line";
    EXPECT_TRUE(countedRow->findChild<QPushButton *>(u"countChip"_s)->text().endsWith(u"*"));

    // Excluding the weapon keeps its row; only the include box becomes unticked and its tooltip
    // changes.
    model->setWeaponExcluded(profileKey(*pistol), true);
    MathhammerWeaponTable excluded(*model, false);
    auto *box = row(excluded, pistol->name)->findChild<QCheckBox *>(u"includeBox"_s);
    EXPECT_FALSE(box->isChecked()) << "an excluded weapon stays in the table, unticked";
    EXPECT_EQ(box->toolTip(), u"Excluded, tap to include");

    // Events are processed after switching to melee before the table is built with the second
    // argument set to true; the squad's melee weapon must keep the noWeapons label away.
    model->setRanged(false);
    test::processEvents();
    MathhammerWeaponTable melee(*model, true);
    EXPECT_TRUE(melee.findChild<QLabel *>(u"noWeapons"_s) == nullptr) << "the squad has a melee weapon";
}

TEST_F(MathhammerWeaponTableRealSquad, TheEditorRefusesWithTheMessageAndStoresTheStoredForm)
{
    RecordingBars bars;
    // installPresenter returns the presenter it replaces, and the test puts it back at the end.
    MessageBarPresenter *previous = AppSnackbar::installPresenter(&bars);
    const ProfilePtr rifle = profileNamed(u"Bolt Rifle"_s);
    ASSERT_TRUE(rifle);
    CharacteristicEditDialog editor(*model, rifle, u"AP"_s);
    // 41 lies outside the allowed range of -40 to 40, so save fails, shows one Error bar and
    // stores no edit.
    editor.field()->setText(u"41"_s);
    EXPECT_FALSE(editor.save());
    ASSERT_EQ(bars.bars.size(), 1u);
    EXPECT_EQ(bars.bars[0].title, u"Invalid Input");
    EXPECT_EQ(bars.bars[0].message, u"AP must be an integer between -40 and 40");
    EXPECT_EQ(bars.bars[0].style, MessageBar::Style::Error);
    EXPECT_TRUE(model->characteristicEdits().isEmpty());
    // The padded " 2 " is accepted, and the AP value is stored in its signed form, so reading it
    // back gives "-2".
    editor.field()->setText(u" 2 "_s);
    EXPECT_TRUE(editor.save());
    EXPECT_EQ(model->characteristicValue(*rifle, u"AP"_s), u"-2");

    // The rifle has no Ld characteristic, so the dialog shows "-" as the original value.
    CharacteristicEditDialog missing(*model, rifle, u"Ld"_s);
    EXPECT_TRUE(missing.findChild<QLabel *>(u"originalValue"_s)->text() == u"Original value: -");
    AppSnackbar::installPresenter(previous);
}

} // namespace
} // namespace kestrine
