/*
 * Runs the same tab walk as the fake-provider tests, but over ReferenceEngines reading a
 * processed_data.json copied from the test data into the fixture's data directory. The walk goes
 * from the list to Space Marines to Gladius Task Force and checks that the real tables yield
 * stratagem cards. It runs once at kNarrow with pages at the front and once at kWide with pages in
 * the split pane's companion side.
 */
#include "reference_fixture.h"

#include "reference/reference_engines.h"
#include "reference/ui/detachment_detail_screen.h"
#include "reference/ui/faction_detail_screen.h"
#include "reference/ui/faction_list_screen.h"
#include "reference/ui/reference_page_frame.h"
#include "reference/ui/rules_views.h"
#include "support/test_files.h"
#include "uikit/split_pane.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

// The tab over the 10th-edition engine reading the rule tables cached on disk.
class ReferenceTablesTest : public ReferenceFixture
{
protected:
    void SetUp() override
    {
        // The tables file is written before ReferenceFixture::SetUp runs, and the provider is
        // replaced afterwards, so ReferenceEngines takes the place of whatever the fixture
        // registered.
        writeFileBytes(dataDir.filePath(u"ostreldata/processed_data.json"_s),
                       readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/reference/ostreldata/processed_data.json")));
        ReferenceFixture::SetUp();
        Services::replace<ReferenceProviders>(std::make_shared<ReferenceEngines>());
    }

    void walk(QSize size, const QString &suffix)
    {
        build(size);
        controller().setIndex(1);
        auto *list = waitFor<ReferenceFactionListScreen>(front());
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return !list->factions().isEmpty(); }));
        shot(u"tables_list_"_s + suffix);
        TapRow *marines = row(list, u"Space Marines"_s);
        ASSERT_NE(marines, nullptr);
        marines->tap();
        // Only the "wide" suffix looks for pages in the companion side; any other suffix waits on
        // the front widget.
        QWidget *side = suffix == u"wide"_s ? static_cast<QWidget *>(list->splitPane()->companionSide()) : nullptr;
        auto *faction = waitFor<ReferenceFactionDetailScreen>(side ? side : front());
        ASSERT_NE(faction, nullptr);
        TapRow *gladius = row(faction, u"Gladius Task Force"_s);
        ASSERT_NE(gladius, nullptr);
        shot(u"tables_faction_"_s + suffix);
        gladius->tap();
        auto *detachment = waitFor<ReferenceDetachmentDetailScreen>(side ? side : front());
        ASSERT_NE(detachment, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return detachment->stratagems() != nullptr; }));
        // Gladius must produce at least one stratagem card from the real tables.
        EXPECT_FALSE(detachment->stratagems()->cards().isEmpty());
        shot(u"tables_detachment_"_s + suffix);
    }
};

TEST_F(ReferenceTablesTest, TheNarrowWalkReadsTheCachedTables)
{
    walk(kNarrow, u"narrow"_s);
}

TEST_F(ReferenceTablesTest, TheWideWalkOpensThePagesInThePane)
{
    // Wide mode is switched on only for this walk and switched off afterwards.
    setWide(true);
    walk(kWide, u"wide"_s);
    setWide(false);
}

} // namespace
} // namespace kestrine::test
