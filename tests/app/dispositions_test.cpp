/*
 * Tests how AppController picks, syncs, saves and backfills a list's disposition. A fixed table of
 * dispositions per detachment name is registered as the reference provider for every edition.
 * Lists are built with one force holding a Detachment selection whose children are the given
 * detachment names.
 */
#include "rules/reference/empty_reference_provider.h"
#include "app_fixture.h"

namespace kestrine::test {
namespace {

// Dispositions by detachment name, for every edition.
class FixedDispositions final : public EmptyReferenceProvider, public ReferenceProviders
{
public:
    // Unknown names give an empty list.
    QCoro::Task<QStringList> getDispositionsForDetachmentName(QString name) override
    {
        QStringList dispositions = byDetachment.value(name);
        co_return dispositions;
    }
    std::shared_ptr<ReferenceDataProvider> providerFor(const QString &) override
    {
        // The aliasing constructor with an empty owner gives a pointer that owns nothing, so the
        // provider stays owned by the fixture's shared pointer.
        return std::shared_ptr<ReferenceDataProvider>(std::shared_ptr<void>(), this);
    }
    QHash<QString, QStringList> byDetachment{{u"Gladius"_qs, {u"Vanguard"_qs}},
                                             {u"Ironstorm"_qs, {u"Siege"_qs, u"Vanguard"_qs}},
                                             {u"Firestorm"_qs, {u"Siege"_qs, u"Assault"_qs}}};
};

class DispositionsTest : public AppFixture
{
protected:
    DispositionsTest()
        : providers(std::make_shared<FixedDispositions>())
    {
        Services::add<ReferenceProviders>(providers);
    }

    static ArmyListPtr withDetachments(const QString &gameSystemId, const QStringList &detachments)
    {
        // Every list built here has id d, so each case gets a fresh list object rather than a new
        // id.
        ArmyListPtr list = plainList(u"d"_qs, u"D"_qs, gameSystemId);
        auto force = std::make_shared<Force>();
        auto choice = std::make_shared<Selection>(u"det"_qs, u"Detachment"_qs, u"det"_qs, 1);
        choice->selections = SelectionList{};
        for (const QString &name : detachments)
            choice->selections->push_back(std::make_shared<Selection>(name, name, name, 1));
        force->selections.push_back(choice);
        list->appendForce(force);
        return list;
    }

    std::shared_ptr<FixedDispositions> providers;
};

// Tenth-edition lists are left alone. An eleventh-edition Gladius list gets Gladius's only entry,
// Vanguard, and one that already has Siege keeps it.
TEST_F(DispositionsTest, OnlyEleventhEditionListsWithoutOneGetADisposition)
{
    AppController &app = makeController();
    const ArmyListPtr tenth = withDetachments(kTenthMain, {u"Gladius"_qs});
    runTask(app.ensureDispositionSelected(tenth));
    EXPECT_FALSE(tenth->disposition.has_value());

    const ArmyListPtr eleventh = withDetachments(u"wh40k-11e_main"_qs, {u"Gladius"_qs});
    runTask(app.ensureDispositionSelected(eleventh));
    EXPECT_EQ(eleventh->disposition, u"Vanguard"_qs);

    const ArmyListPtr chosen = withDetachments(u"wh40k-11e_main"_qs, {u"Gladius"_qs});
    chosen->disposition = u"Siege"_qs;
    runTask(app.ensureDispositionSelected(chosen));
    EXPECT_EQ(chosen->disposition, u"Siege"_qs);
}

TEST_F(DispositionsTest, ASecondDetachmentKeepsClearsOrReplacesTheDisposition)
{
    AppController &app = makeController();
    const struct
    {
        QStringList detachments;
        QString present;
        std::optional<QString> expected;
    } cases[] = {
        {{u"Gladius"_qs, u"Ironstorm"_qs}, u"Vanguard"_qs, u"Vanguard"_qs},
        {{u"Ironstorm"_qs, u"Firestorm"_qs}, u"Vanguard"_qs, u"Vanguard"_qs},
        {{u"Firestorm"_qs}, u"Vanguard"_qs, std::nullopt},
        {{u"Gladius"_qs}, u"Siege"_qs, u"Vanguard"_qs},
        {{}, u"Siege"_qs, std::nullopt},
    };
    // Traced expectations: Vanguard stays when any detachment offers it, as with Ironstorm beside
    // Firestorm. With Firestorm alone it is cleared, since Firestorm offers two others. Siege
    // under Gladius becomes Vanguard, Gladius's single entry, and with no detachment the
    // disposition is cleared.
    for (const auto &c : cases) {
        const ArmyListPtr list = withDetachments(u"wh40k-11e_main"_qs, c.detachments);
        list->disposition = c.present;
        runTask(app.syncDispositionToDetachments(list));
        // The joined detachment names label a failing case.
        EXPECT_EQ(list->disposition, c.expected) << c.detachments.join(u',').toStdString();
    }
}

TEST_F(DispositionsTest, SettingTheSameDispositionSavesNothing)
{
    AppController &app = makeController();
    const ArmyListPtr list = withDetachments(u"wh40k-11e_main"_qs, {u"Gladius"_qs});
    list->disposition = u"Vanguard"_qs;
    app.armyList().setValue(list);
    // Vanguard is already set, so no list file is written; the change to Siege writes it.
    runTask(app.setDisposition(u"Vanguard"_qs));
    EXPECT_FALSE(QFileInfo::exists(listPath(list->id)));
    runTask(app.setDisposition(u"Siege"_qs));
    EXPECT_TRUE(QFileInfo::exists(listPath(list->id)));
}

TEST_F(DispositionsTest, SummaryRowsWithOneEleventhEditionDetachmentAreBackFilled)
{
    AppController &app = makeController();
    ArmyListMetadata single;
    single.id = u"one"_qs;
    single.gameSystemId = u"wh40k-11e_main"_qs;
    single.detachment = u"Gladius"_qs;
    single.detachments = u"Gladius"_qs;
    ArmyListMetadata two = single;
    two.id = u"two"_qs;
    two.detachments = u"Gladius, Ironstorm"_qs;
    ArmyListMetadata tenth = single;
    tenth.id = u"tenth"_qs;
    tenth.gameSystemId = kTenthMain;
    app.armyListMetadata().setValue({single, two, tenth});

    // Only the row with one eleventh-edition detachment gets Vanguard; the two-detachment row and
    // the tenth-edition row stay without one.
    runTask(app.backfillMetadataDispositions());

    EXPECT_EQ(row(u"one"_qs)->disposition, u"Vanguard"_qs);
    EXPECT_FALSE(row(u"two"_qs)->disposition.has_value());
    EXPECT_FALSE(row(u"tenth"_qs)->disposition.has_value());
}

} // namespace
} // namespace kestrine::test
