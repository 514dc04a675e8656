/*
 * Checks PreferenceEffects, which watches a PreferenceStore's theme and calls an apply callback
 * when the theme changes to a palette other than the current one. install takes the store, a
 * getter for the current palette and the callback; installing again replaces the earlier watcher,
 * and uninstall stops it. A closed store's observables stop following later writes.
 */
#include "foundation/preference_effects.h"

#include "preference_test_support.h"

using namespace kestrine;
using namespace kestrine::test;

using PreferenceEffectsTest = PreferenceFixture;

TEST_F(PreferenceEffectsTest, AppliesAThemeChangedElsewhere)
{
    auto store = loadedStore();
    QString palette = QStringLiteral("standard_dark");
    QStringList applied;
    const auto current = [&] { return palette; };
    const auto apply = [&](const QString &name) {
        applied.append(name);
        palette = name;
    };
    PreferenceEffects::install(*store, current, apply);
    PreferenceEffects::install(*store, current, apply); // replaces the first watcher

    // The theme changes from outside through a server row; apply runs once despite the double
    // install.
    store->applyServerRow(QStringLiteral("theme"), false, Timestamp::utc(Micros(1)), "ocean");
    EXPECT_EQ(applied, QStringList{QStringLiteral("ocean")});

    // A change to the palette already applied is not applied again.
    palette = QStringLiteral("berry");
    runTask(store->set(Prefs::theme, QStringLiteral("berry")));
    EXPECT_EQ(applied, QStringList{QStringLiteral("ocean")});

    PreferenceEffects::uninstall();
    // After uninstall, theme changes reach apply no more.
    runTask(store->set(Prefs::theme, QStringLiteral("forest")));
    EXPECT_EQ(applied, QStringList{QStringLiteral("ocean")});
}

TEST_F(PreferenceEffectsTest, ClosedObservablesStopFollowing)
{
    auto store = loadedStore();
    Rx<QString> theme = store->stringRx(Prefs::theme);
    // close detaches the existing observable: the store holds ocean, but theme keeps the default
    // standard_dark.
    store->close();
    runTask(store->set(Prefs::theme, QStringLiteral("ocean")));
    EXPECT_EQ(theme.value(), QStringLiteral("standard_dark"));
    EXPECT_EQ(store->get(Prefs::theme), QStringLiteral("ocean"));
}
