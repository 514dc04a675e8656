/*
 * Tests SharedArmyList::fromArmyList, which builds a shared record from an army list and its
 * roster text. It uses the registered ShareExportService for a reference payload and for text
 * exports, and asks a registered QvForceListCodec for a force code. The fixture registers a fake
 * export service; each test sets its payload and failure switch before the call. The fake records
 * every style it is asked for and builds its text as name, colon, style, plus a link marker unless
 * skipWebLink is set. The tests cover a run without a payload, a run where every text export
 * throws, and a run with no export service at all.
 */
#include "gamedata/shared_army_list.h"

#include "support/task_runner.h"

#include "foundation/errors.h"
#include "foundation/services.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// Fake export service that returns whatever payload a test set. Each text export either throws
// StateError or records its style and returns text built from the list name and that style.
class FakeShareExportService final : public ShareExportService
{
public:
    QCoro::Task<std::optional<ShareReferencePayload>>
    buildShareReferencePayload(ArmyListPtr, GameProfile) override
    {
        co_return payload;
    }
    QCoro::Task<QString> generateTextExport(ArmyListPtr list, QString style,
                                            bool skipWebLink) override
    {
        // Throws before the style is recorded, so a failing run leaves styles empty.
        if (failExports)
            throw StateError(QStringLiteral("exporter broke"));
        styles.append(style);
        // With skipWebLink false this appends "+link". The first test expects "Strike:wtc", so the
        // wtc export is requested without the link.
        co_return list->name + QLatin1Char(':') + style + (skipWebLink ? QString() : QStringLiteral("+link"));
    }

    std::optional<ShareReferencePayload> payload;
    bool failExports = false;
    QStringList styles;
};

class FakeForceCodec final : public QvForceListCodec
{
public:
    QCoro::Task<std::optional<QString>> codeFor(ArmyListPtr) override { co_return QStringLiteral("QV-1"); }
};

class SharedArmyListTest : public ::testing::Test
{
protected:
    // Runs after every member is built, so the fake is added once the ScopedServices member
    // already exists.
    SharedArmyListTest() { Services::add<ShareExportService>(exports); }

    ScopedServices services;
    std::shared_ptr<FakeShareExportService> exports = std::make_shared<FakeShareExportService>();
    ArmyListPtr list = std::make_shared<ArmyList>(
        ArmyList::Fields{.id = QStringLiteral("l1"), .name = QStringLiteral("Strike"),
                         .gameSystemId = QStringLiteral("sys-352e-adc2-7639-d6a9"),
                         .gameSystemName = QStringLiteral("Warhammer 40,000 10th Edition"),
                         .catalogue = QStringLiteral("Space Marines"), .points = 1995});
};

TEST_F(SharedArmyListTest, WithoutDetachmentCarriesTextsButNoReferenceFields)
{
    const SharedArmyList record =
        test::runTask(SharedArmyList::fromArmyList(list, QStringLiteral("<roster/>")));
    // Each of the four text exports is requested once, in this order.
    EXPECT_EQ(exports->styles, (QStringList{QStringLiteral("simple"), QStringLiteral("short"),
                                            QStringLiteral("detailed"), QStringLiteral("wtc")}));
    EXPECT_EQ(record.wtcText, u"Strike:wtc");
    EXPECT_EQ(record.rosterData, u"<roster/>");
    EXPECT_EQ(record.game, u"wh40k");
    EXPECT_FALSE(record.detachment.has_value());
    EXPECT_FALSE(record.stratagems.has_value());
    EXPECT_FALSE(record.forceCode.has_value()) << "no codec registered";
    const Json json = record.toJson();
    // The record's JSON has 22 keys with id first. createdAt is present as null rather than left
    // out, and points carry the list's 1995.
    EXPECT_EQ(json.size(), 22u);
    EXPECT_EQ(json.begin().key(), "id");
    EXPECT_TRUE(json["createdAt"].is_null());
    EXPECT_EQ(json["points"], 1995);
}

TEST_F(SharedArmyListTest, FailingExportsKeepRosterReferenceAndForceCode)
{
    // With the codec registered, forceCode comes out as "QV-1" even though every text export below
    // throws.
    Services::add<QvForceListCodec>(std::make_shared<FakeForceCodec>());
    ShareReferencePayload payload;
    payload.detachment = QStringLiteral("Gladius Task Force");
    payload.stratagems = Json::array({Json{{"name", "Armour of Contempt"}}, Json{{"name", "Storm of Fire"}}});
    payload.detachments = Json::array({Json{{"name", "A"}}, Json{{"name", "B"}}});
    exports->payload = payload;
    // Every text export now throws. fromArmyList is expected to absorb those errors and still fill
    // the roster, force code and payload fields.
    exports->failExports = true;

    const SharedArmyList record =
        test::runTask(SharedArmyList::fromArmyList(list, QStringLiteral("<roster/>")));
    EXPECT_FALSE(record.simpleText.has_value());
    EXPECT_FALSE(record.wtcText.has_value());
    EXPECT_EQ(record.rosterData, u"<roster/>");
    EXPECT_EQ(record.forceCode, u"QV-1");
    EXPECT_EQ(record.detachment, u"Gladius Task Force");
    // The payload's stratagem array is kept as compact JSON text.
    EXPECT_EQ(record.stratagems, uR"([{"name":"Armour of Contempt"},{"name":"Storm of Fire"}])");
    EXPECT_EQ(parseJson(*record.detachments).size(), 2u);
    // armyRules was not set in the payload, yet it comes out as the text "[]".
    EXPECT_EQ(record.armyRules, u"[]");
    // The reference fields are JSON text, encoded once more in the record's JSON.
    EXPECT_TRUE(record.toJson()["stratagems"].is_string());
}

// No fixture here: the fresh ScopedServices holds no ShareExportService, and fromArmyList is
// expected to throw StateError.
TEST(SharedArmyList, MissingExportServiceFails)
{
    ScopedServices services;
    auto list = std::make_shared<ArmyList>(ArmyList::Fields{.id = QStringLiteral("l")});
    EXPECT_THROW(test::runTask(SharedArmyList::fromArmyList(list, QString())), StateError);
}

} // namespace
} // namespace kestrine
