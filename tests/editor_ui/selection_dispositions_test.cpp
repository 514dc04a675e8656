/*
 * Checks how the detachment group of an 11th-edition Necrons roster shows dispositions. The chosen
 * detachment offers tappable rows that set the list's disposition, while other detachments show
 * plain labels. FixedDispositions acts as both the provider registry and the provider; it answers
 * from a name table and counts lookups per name. SetUp registers it before loading the system,
 * catalogue and roster. Tests call openDetachments before choose, because choose looks for its
 * tile on the screen opened there.
 */
#include "rules/reference/empty_reference_provider.h"
#include "selection_fixture.h"

#include "editor/ui/selection_dispositions.h"

#include "support/screenshot.h"

#include <QMouseEvent>

namespace kestrine::test {
namespace {

const QString kEleventh = QStringLiteral("wh40k-11e");
// The catalogue file of the 11th-edition Necrons.
const QString kNecrons = QStringLiteral("Necrons");

// Dispositions by detachment name, for every edition.
class FixedDispositions final : public EmptyReferenceProvider, public ReferenceProviders
{
public:
    QCoro::Task<QStringList> getDispositionsForDetachmentName(QString name) override
    {
        // Every lookup is counted, including names missing from the table, which get an empty
        // list.
        ++lookups[name];
        QStringList dispositions = byDetachment.value(name);
        co_return dispositions;
    }
    std::shared_ptr<ReferenceDataProvider> providerFor(const QString &) override
    {
        // The aliasing constructor with an empty owner yields a pointer to this object that owns
        // nothing, so it is valid only while the test's providers member keeps the object alive.
        return std::shared_ptr<ReferenceDataProvider>(std::shared_ptr<void>(), this);
    }
    QHash<QString, QStringList> byDetachment;
    QHash<QString, int> lookups;
};

void tap(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    // Only a release at (2, 2) is sent; the rows are expected to act on the release alone.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
    settle();
}

std::vector<QWidget *> dispositionRows(SelectionCard *card)
{
    std::vector<QWidget *> rows;
    for (QWidget *row : card->findChildren<QWidget *>(u"dispositionRow"_qs))
        rows.push_back(row);
    return rows;
}

// Labels inside a dispositionRow belong to the radio rows, so they are skipped and only plain-text
// dispositions remain.
QStringList plainDispositions(SelectionCard *card)
{
    QStringList names;
    for (QLabel *label : card->findChildren<QLabel *>(u"disposition"_qs))
        if (!label->parentWidget() || label->parentWidget()->objectName() != u"dispositionRow")
            names << label->text();
    return names;
}

// The Necrons of the 11th-edition data with a detachment choice in the roster.
class SelectionDispositionsTest : public SelectionEditorTest
{
protected:
    void SetUp() override
    {
        QFile::link(QStringLiteral(KESTRINE_SHARED_DATA_DIR "/wh40k-11e"),
                    dataDir.filePath(QStringLiteral("BSData/") + kEleventh));
        providers = std::make_shared<FixedDispositions>();
        // Cursed Legion is not in the table, so its lookups return an empty list.
        providers->byDetachment = {{u"Awakened Dynasty"_qs, {u"Vanguard"_qs, u"Siege"_qs}},
                                   {u"Canoptek Court"_qs, {u"Assault"_qs}}};
        Services::add<ReferenceProviders>(providers);
        AppController &app = makeController();
        runTask(app.loadGameSystem(kEleventh));
        runTask(app.loadCatalogue(kEleventh, kNecrons));
        app.populateSharedSelectionEntries(true);
        // Stops here if the catalogue did not load, since every later step needs it.
        ASSERT_NE(app.catalogue().value(), nullptr);
        runTask(app.loadArmyLists());
        list = runTask(app.createRoster(u"Dynasty"_qs, kEleventh, kNecrons, forceEntry(app, u"Army Roster"_qs)));
        app.loadArmyList(list);
        force = list->forces().front();
        detachment = topLevel(u"Detachment"_qs);
        ASSERT_NE(detachment, nullptr);
    }

    SelectionCard *openDetachments()
    {
        EditSelectionScreen &view = openScreen(detachment);
        open(group(view, u"Detachment"_qs));
        settle();
        // The group is looked up again after settling, because opening may rebuild the cards and
        // leave an earlier pointer stale.
        return group(view, u"Detachment"_qs);
    }

    void choose(const QString &name)
    {
        QCheckBox *box = ownControl<QCheckBox>(tile(*screen, name), u"choice"_qs);
        ASSERT_NE(box, nullptr) << name.toStdString();
        // Only an unchecked box is clicked, since clicking a checked one would toggle the choice
        // off.
        if (!box->isChecked()) {
            box->click();
            settle();
        }
    }

    std::shared_ptr<FixedDispositions> providers;
    SelectionPtr detachment;
};

TEST_F(SelectionDispositionsTest, ChosenDetachmentOffersItsDispositionsAsARadioChoice)
{
    ASSERT_NE(openDetachments(), nullptr);
    choose(u"Awakened Dynasty"_qs);
    // The other detachments list theirs as plain text, looked up once each.
    SelectionCard *court = tile(*screen, u"Canoptek Court"_qs);
    ASSERT_NE(court, nullptr);
    EXPECT_EQ(plainDispositions(court), QStringList{u"Assault"_qs});
    EXPECT_TRUE(dispositionRows(court).empty());
    EXPECT_TRUE(plainDispositions(tile(*screen, u"Cursed Legion"_qs)).isEmpty());
    // The screen rebuilt after the choice, but Canoptek Court's dispositions must still have been
    // fetched only once.
    EXPECT_EQ(providers->lookups.value(u"Canoptek Court"_qs), 1);

    SelectionCard *dynasty = tile(*screen, u"Awakened Dynasty"_qs);
    std::vector<QWidget *> rows = dispositionRows(dynasty);
    ASSERT_EQ(rows.size(), 2u);
    // The rows keep the provider's order, so Vanguard comes before Siege.
    EXPECT_EQ(rows[0]->property("disposition").toString(), u"Vanguard");
    saveScreenshot(*screen, u"selection_editor_dispositions"_qs);

    // Tapping an unselected disposition sets it on the list; tapping the selected one does nothing.
    const QWidget *siege = rows[1];
    tap(rows[1]);
    // The list save finishes before the disposition is read back from the controller.
    waitForSaves(list->id);
    EXPECT_EQ(controller->armyList().value()->disposition, u"Siege"_qs);
    // Rows are fetched again because the tap redrew them; the old pointer is kept only to show
    // that it was replaced.
    rows = dispositionRows(tile(*screen, u"Awakened Dynasty"_qs));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[1], siege) << "the subtitle was redrawn";
    EXPECT_TRUE(rows[1]->property("selected").toBool());
    EXPECT_FALSE(rows[0]->property("selected").toBool());
    // A second tap on the selected row must leave the disposition at Siege.
    tap(rows[1]);
    EXPECT_EQ(controller->armyList().value()->disposition, u"Siege"_qs);
}

} // namespace
} // namespace kestrine::test
