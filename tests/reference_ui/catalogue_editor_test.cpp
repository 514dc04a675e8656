/*
 * Opens the roster editor over a roster built from the catalogue fixture system. It then checks
 * that a selection rendered as subfaction host tiles replaces its unit row. The helper openWardens
 * installs the system, registers the host views, loads the system and the Wardens catalogue,
 * creates a roster on the "Warband" force entry, and loads the edit screen.
 */
#include "editor_ui/rows_fixture.h"
#include "reference/catalogue_fixture.h"

#include "reference/ui/subfaction_host_views.h"

#include <QLabel>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// The roster editor over a roster of the catalogue-derived fixture system.
class CatalogueEditorTest : public RowsFixture
{
protected:
    // Uses ASSERT, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test when setup
    // fails.
    void openWardens()
    {
        installCatalogueSystem(dataDir);
        // The host views are registered before the screen is built, so the screen can use them for
        // the host selection.
        registerSubfactionHostViews();
        AppController &app = makeController();
        runTask(app.loadGameSystem(u"quorvane"_s));
        runTask(app.loadCatalogue(u"quorvane"_s, u"Wardens"_s));
        // The shared selection entries must be populated before the catalogue's entries are
        // searched and the roster is built.
        app.populateSharedSelectionEntries(true);
        Shared<ForceEntry> band;
        for (const auto &entry : app.gameSystem().value()->forceEntries) {
            if (entry->name == u"Warband")
                band = entry;
        }
        ASSERT_NE(band, nullptr);
        list = runTask(app.createRoster(u"Wardens"_s, u"quorvane"_s, u"Wardens"_s, band));
        app.loadArmyList(list);
        // The screen gets the roster through a QVariant, and load() must run before the screen is
        // used.
        screen = std::make_unique<EditRosterScreen>(app, QVariant::fromValue(list));
        runTask(screen->load());
        // Gives the screen a fixed size before settling.
        screen->resize(480, 900);
        settle();
    }
};

TEST_F(CatalogueEditorTest, TheForceOptionsSelectionShowsAsSubfactionHostTiles)
{
    ASSERT_NO_FATAL_FAILURE(openWardens());
    // The host has no category, so it is added from its entry.
    Shared<SelectionEntry> options;
    for (const auto &entry : controller->catalogueValue().value()->sharedSelectionEntries) {
        if (entry->name == u"Force Options")
            options = entry;
    }
    ASSERT_NE(options, nullptr);
    // The entry is looked up by name among the catalogue's shared selection entries and added to
    // the roster's force.
    runTask(screen->addSelectionFromEntry(force(), options));
    settle();
    const SelectionPtr host = unitNamed(*edited(), u"Force Options"_s);
    ASSERT_NE(host, nullptr);
    // The editor lists a unit under its primary category; the fixture's host has none of its own.
    Category hero;
    // The category is marked primary so that the editor files the host under it.
    hero.primary = true;
    hero.entryId = u"cat-hero"_s;
    hero.name = u"Hero"_s;
    host->categories = std::vector<Category>{hero};
    // Rebuilds the rows from the changed selection. The rules are not re-evaluated, so the added
    // category is kept.
    screen->listChangedWithoutRules();
    settle();
    auto *tiles = screen->findChild<QWidget *>(u"subfactionHostTiles"_s);
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(rowOf(host), nullptr) << "the tiles take the place of the unit row";
    QStringList texts;
    for (QLabel *label : tiles->findChildren<QLabel *>())
        texts.append(label->text());
    // The expected texts are a faction tile showing the catalogue name and a subfaction tile
    // showing that nothing is chosen, each ending in an arrow.
    EXPECT_EQ(texts, (QStringList{u"Faction"_s, u"Wardens"_s, u"›"_s, u"Subfaction"_s, u"None chosen"_s, u"›"_s}));
}

} // namespace
} // namespace kestrine::test
