#include "selection_fixture.h"

#include "reference/reference_engines.h"
#include "rules/reference/detachment_reference.h"
#include "rules/engine/detachment_utils.h"
#include "rules/engine/roster_access.h"

#include "support/screenshot.h"
#include "support/started_task.h"
#include "support/test_files.h"

namespace kestrine::test {
namespace {

template <typename Record> QStringList idsOf(const QList<Record> &records)
{
    QStringList ids;
    for (const Record &record : records)
        ids.append(record.id);
    return ids;
}

// A Space Marines list of the real 10th-edition data whose reference calls the 10th-edition engine
// answers from the rule tables cached on disk.
class ReferenceRulesEditorTest : public SelectionEditorTest
{
protected:
    void SetUp() override
    {
        writeFileBytes(dataDir.filePath(u"ostreldata/processed_data.json"_qs),
                       readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/reference/rules_10e/processed_data.json")));
        Services::add<ReferenceProviders>(std::make_shared<ReferenceEngines>());
        SelectionEditorTest::SetUp();
    }
};

TEST_F(ReferenceRulesEditorTest, GladiusTaskForceAnswersFromTheTables)
{
    SelectionPtr detachment = topLevel(u"Detachment"_qs);
    ASSERT_NE(detachment, nullptr);
    EditSelectionScreen &view = openScreen(detachment);
    open(group(view, u"Detachment"_qs));
    settle();
    QCheckBox *box = ownControl<QCheckBox>(tile(*screen, u"Gladius Task Force"_qs), u"choice"_qs);
    ASSERT_NE(box, nullptr);
    // The real data may have picked it already.
    if (!box->isChecked()) {
        box->click();
        settle();
    }
    ASSERT_TRUE(pumpUntil([&] { return !DetachmentUtils::selectedDetachmentNames(*list).isEmpty(); }));
    saveScreenshot(*screen, u"reference_rules_gladius"_qs);

    const QStringList names = DetachmentUtils::selectedDetachmentNames(*list);
    ASSERT_EQ(names, QStringList{u"Gladius Task Force"_qs});
    const DetachmentReferenceData reference =
        runTask(DetachmentUtils::loadDetachmentReferenceData(names, list->catalogue));
    ASSERT_EQ(reference.bundles.size(), 1);
    EXPECT_EQ(idsOf(reference.bundles.front().rules),
              (QStringList{u"dr-gladius"_qs, u"dr-gladius-2"_qs, u"dd-single"_qs, u"dd-timing"_qs, u"dd-text"_qs}));
    // The loaded Space Marines catalogue withholds the rule that mentions Abhor the Witch.
    EXPECT_EQ(idsOf(reference.armyRules),
              (QStringList{u"ar-half"_qs, u"ar-doctrines"_qs, u"ar-orphan-tie"_qs, u"ar-orphan"_qs, u"ar-oath"_qs,
                           u"ar-rite-sm"_qs, u"ar-dup-a"_qs, u"ar-zeal"_qs, u"ar-nopub"_qs}));
    // The 10th-edition editor shows no dispositions, but the detachment functions read them all the same.
    auto provider = Services::find<ReferenceProviders>().providerFor(u"wh40k-10e"_qs);
    EXPECT_EQ(runTask(DetachmentUtils::dispositionsForDetachment(u"Gladius Task Force"_qs, provider)),
              QStringList{u"Strike Force"_qs});
    EXPECT_EQ(runTask(DetachmentUtils::resolveListDisposition(*list, provider)), u"Strike Force"_qs);
}

} // namespace
} // namespace kestrine::test
