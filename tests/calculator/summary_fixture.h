/*
 * Supplies the calculation whose text summary is compared against a hand-written golden file.
 * fixtureCalculation starts a screen model for a squad with a rifle and a blade. It removes every
 * default target, adds two custom targets, and sets the range and a strength edit, then lets
 * queued events run before returning the model. The squad name, rifle name and first target name
 * start with '@', '-' and '=' and some hold tabs, so the golden text shows how the summary escapes
 * cells.
 */
#pragma once

#include "screen_model_fixture.h"

#include "support/test_files.h"

namespace kestrine::test {

// The hand-written text summary of the fixture calculation.
inline QString summaryGolden()
{
    // The directory comes from the KESTRINE_TEST_DATA_DIR macro set at build time.
    return QString::fromUtf8(readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/calculator/summary_text.txt")));
}

class SummaryCalculationTest : public ScreenModelTest
{
protected:
    // A squad whose name and weapon would run as formulas, against two custom targets only.
    std::unique_ptr<MathhammerScreenModel> fixtureCalculation()
    {
        MathhammerLaunchArgs args;
        args.selection = std::make_shared<Selection>(QStringLiteral("sq-1"), QStringLiteral("@Tactical\tSquad"), QStringLiteral("e-1"), 1);
        ProfilePtr rifle = weaponProfile(QStringLiteral("-Bolt rifle"), QStringLiteral("24\""), QStringLiteral("2"), QStringLiteral("3+"), QStringLiteral("4"), QStringLiteral("-1"), QStringLiteral("1"),
                                               QStringLiteral("Assault, Heavy"));
        args.weaponProfiles = {rifle, blade};
        args.profileCounts.insert(profileKey(*rifle), 5);
        args.profileCounts.insert(profileKey(*blade), 5);
        std::unique_ptr<MathhammerScreenModel> model = started(args.toVariant());
        // Hiding the front target shrinks the list, so the loop ends once no targets are left,
        // however many defaults the model started with.
        while (!model->targetDefinitions().empty())
            model->hideTarget(model->targetDefinitions().front());
        runTask(model->addUnitTarget({{"name", "=Cmd\tSquad"}, {"number", 10}, {"toughness", 4}, {"wounds", 1},
                                      {"save", 3}, {"invul", 0}, {"points", 100}}));
        runTask(model->addUnitTarget({{"name", "Wardens"}, {"number", 10}, {"toughness", 4}, {"wounds", 1}, {"save", 3},
                                      {"invul", 4}, {"hitModifierOption", "always"}}));
        model->setWithinRange(12);
        model->setCharacteristicEdit(profileKey(*rifle), QStringLiteral("S"), QStringLiteral("4"));
        // Lets the target and edit changes above take effect before the caller reads the summary.
        processEvents();
        return model;
    }
};


} // namespace kestrine::test
