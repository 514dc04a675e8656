/*
 * Checks that the detachment group of an 11th-edition Necrons roster shows the dispositions that
 * the registered ReferenceEngines read from the cached tables. SetUp links the shared 11th-edition
 * data into the test's data folder and copies processed_data.json into place. It registers the
 * engines before the controller is made, then loads the game system, catalogue, shared entries and
 * lists before it creates the roster. The test picks a detachment, waits for its labels, and
 * compares the labels on several tiles.
 */
#include "selection_fixture.h"

#include "reference/reference_engines.h"

#include "support/screenshot.h"
#include "support/started_task.h"
#include "support/test_files.h"

namespace kestrine::test {
namespace {

const QString kEleventh = QStringLiteral("wh40k-11e");
const QString kNecrons = QStringLiteral("Necrons");

// Texts of every label named "disposition" under the card, in findChildren order; an empty list
// means the card shows none.
QStringList dispositionTexts(SelectionCard *card)
{
    QStringList names;
    for (QLabel *label : card->findChildren<QLabel *>(u"disposition"_qs))
        names << label->text();
    return names;
}

// A Necrons list of the real 11th-edition data, answered by the 11th-edition engine from the
// fixture tables cached on disk.
class ReferenceDispositionsTest : public SelectionEditorTest
{
protected:
    void SetUp() override
    {
        // The data is linked rather than copied, under BSData/ plus the edition id that the
        // loaders are later asked for.
        QFile::link(QStringLiteral(KESTRINE_SHARED_DATA_DIR "/wh40k-11e"),
                    dataDir.filePath(QStringLiteral("BSData/") + kEleventh));
        // The cached tables are copied from the test data into the folder the engine reads, so its
        // answers come from disk.
        writeFileBytes(dataDir.filePath(u"dump40kdata/processed_data.json"_qs),
                       readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/reference/dump40kdata/processed_data.json")));
        // Registered before makeController, so the provider is in place before anything is loaded.
        Services::add<ReferenceProviders>(std::make_shared<ReferenceEngines>());
        AppController &app = makeController();
        runTask(app.loadGameSystem(kEleventh));
        runTask(app.loadCatalogue(kEleventh, kNecrons));
        app.populateSharedSelectionEntries(true);
        runTask(app.loadArmyLists());
        // The roster is built from the "Army Roster" force entry, and its first force is kept for
        // the fixture's helpers.
        list = runTask(app.createRoster(u"Dynasty"_qs, kEleventh, kNecrons, forceEntry(app, u"Army Roster"_qs)));
        app.loadArmyList(list);
        force = list->forces().front();
    }
};

TEST_F(ReferenceDispositionsTest, DetachmentChoiceShowsTheTablesDispositions)
{
    SelectionPtr detachment = topLevel(u"Detachment"_qs);
    ASSERT_NE(detachment, nullptr);
    EditSelectionScreen &view = openScreen(detachment);
    open(group(view, u"Detachment"_qs));
    settle();
    QCheckBox *box = ownControl<QCheckBox>(tile(*screen, u"Awakened Dynasty"_qs), u"choice"_qs);
    ASSERT_NE(box, nullptr);
    box->click();
    settle();
    // The dispositions arrive asynchronously, so the test pumps events until both labels exist
    // before comparing their order.
    ASSERT_TRUE(pumpUntil([&] { return dispositionTexts(tile(*screen, u"Awakened Dynasty"_qs)).size() == 2; }));
    EXPECT_EQ(dispositionTexts(tile(*screen, u"Awakened Dynasty"_qs)),
              (QStringList{u"Take and Hold"_qs, u"Purge the Foe"_qs}));
    // Each tile's dispositions load on their own, so this tile needs its own wait.
    ASSERT_TRUE(pumpUntil([&] { return !dispositionTexts(tile(*screen, u"Hypercrypt Legion"_qs)).isEmpty(); }));
    EXPECT_EQ(dispositionTexts(tile(*screen, u"Hypercrypt Legion"_qs)), QStringList{u"Vanguard Strike"_qs});
    // Canoptek Court is expected to show no disposition labels, so an empty list is the passing
    // result here.
    EXPECT_TRUE(dispositionTexts(tile(*screen, u"Canoptek Court"_qs)).isEmpty());
    saveScreenshot(*screen, u"reference_dispositions"_qs);
}

} // namespace
} // namespace kestrine::test
