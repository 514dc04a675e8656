/*
 * Tests uploading and fetching shared army lists against a small share API kept inside the
 * fixture. Uploads are recorded, the share lookup hands back a payload address on the same fake
 * server, and that address replays the last upload's body, so a fetch returns what was uploaded.
 * The tests check that an upload runs under an anonymous sign-up token that never replaces the
 * signed-in user's token or stored state. They also cover how the payload is shaped both ways, the
 * status and address rules on either side, and that any share id stays a single path segment.
 */
#include "cloud_fixture.h"

namespace kestrine::test {
namespace {

class SharesTest : public CloudFixture
{
protected:
    SharesTest()
    {
        // Anonymous sign-up answers with anonymousToken; an upload must carry exactly this token.
        identity.on("/v1/accounts:signUp",
                    FakeResponse::json(Json{{"idToken", anonymousToken}, {"refreshToken", "anon-refresh-token-000000"}}));
        // A small share server: uploads are kept and handed back through a payload address.
        api.on("/api/shares", [this](const RecordedRequest &request) {
            uploads.append(request);
            // 201 is the only status counted as a successful upload, as the failure test below
            // shows.
            return FakeResponse::json(Json{{"shareUrl", "https://share.example/s/abc"}}, 201);
        });
        api.on("/api/shares/abc", [this](const RecordedRequest &) {
            // A null ownerUsername is served to check that it reads as absent.
            return FakeResponse::json(Json{{"payloadUrl", api.baseUrl().toString() + QStringLiteral("/payload/abc")},
                                           {"ownerUserId", "owner-1"},
                                           {"ownerUsername", nullptr},
                                           {"source", "r2"}});
        });
        api.on("/payload/abc", [this](const RecordedRequest &) {
            // Answers "{}" until something has been uploaded.
            return FakeResponse::text(uploads.isEmpty() ? QByteArray("{}") : uploads.back().body);
        });
    }

    static SharedArmyList sampleShare()
    {
        SharedArmyList share;
        share.name = QStringLiteral("Strike Force");
        share.gameSystemName = QStringLiteral("Warhammer 40,000");
        // The expected body has catalogue "Space Marines": only the text after the dash is kept,
        // trimmed.
        share.catalogue = QStringLiteral("Imperium - Space Marines ");
        share.points = 1995;
        share.rosterData = QStringLiteral("<roster/>");
        share.armyRules = QStringLiteral(R"([{"name":"Oath"}])");
        return share;
    }

    const QString anonymousToken = makeToken(QStringLiteral("anon"), QString(), 1'900'000'000);
    QList<RecordedRequest> uploads;
};

TEST_F(SharesTest, TheAnonymousTokenServesTheOneUploadAndIsNeverKept)
{
    serveAccount(QStringLiteral("uid-1"), QStringLiteral("ann@example.com"));
    FirebaseAccountService &service = registerAccount();
    runTask(service.signInWithEmailAndPassword(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
    const QString userToken = *runTask(service.getIdToken());

    // The share address comes straight from shareUrl in the 201 answer.
    EXPECT_EQ(runTask(service.createSharedList(sampleShare())), QStringLiteral("https://share.example/s/abc"));

    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads.front().header("Authorization"), "Bearer " + anonymousToken.toLatin1());
    const Json body = parseJson(uploads.front().body);
    // stratagems was never set yet is sent as an empty array, while the armyRules text is sent as
    // parsed JSON.
    EXPECT_EQ(body["catalogue"], "Space Marines");
    EXPECT_EQ(body["stratagems"], Json::array());
    EXPECT_EQ(body["armyRules"][0]["name"], "Oath");
    EXPECT_FALSE(body.contains("game"));
    EXPECT_FALSE(body.contains("forceCode"));
    // After the upload, the user's token, the stored auth_token and the current user are all still
    // uid-1's.
    EXPECT_EQ(runTask(service.getIdToken()), userToken);
    EXPECT_EQ(secureStore->entries.value(QStringLiteral("auth_token")), userToken);
    EXPECT_EQ((*runTask(service.getCurrentUser()))["localId"], "uid-1");
}

TEST_F(SharesTest, WithNobodySignedInTheUploadLeavesNoUserBehind)
{
    FirebaseAccountService &service = registerAccount();
    // With no user signed in, the anonymous session must leave neither a stored token nor a
    // current user.
    runTask(service.createSharedList(sampleShare()));
    EXPECT_FALSE(secureStore->entries.contains(QStringLiteral("auth_token")));
    EXPECT_EQ(runTask(service.getCurrentUser()), std::nullopt);
}

TEST_F(SharesTest, UploadsFailOnBadReferenceTextsAndOnAnyStatusBut201)
{
    FirebaseAccountService &service = registerAccount();
    SharedArmyList broken = sampleShare();
    // stratagems text must parse to a JSON array; an object throws IoError before any upload is
    // sent.
    broken.stratagems = QStringLiteral(R"({"not":"an array"})");
    EXPECT_THROW(runTask(service.createSharedList(broken)), IoError);
    EXPECT_TRUE(uploads.isEmpty());

    // A 200 answer must also fail, with the "Error creating shared list: " prefix.
    api.on("/api/shares", FakeResponse::json(Json{{"shareUrl", "x"}}, 200));
    try {
        runTask(service.createSharedList(sampleShare()));
        ADD_FAILURE() << "a 200 answer counted as success";
    } catch (const IoError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Error creating shared list: ")));
    }
}

TEST_F(SharesTest, ASharedListIsFetchedBackThroughItsPayloadAddress)
{
    FirebaseAccountService &service = registerAccount();
    runTask(service.createSharedList(sampleShare()));
    // The fetch reads the share metadata, follows payloadUrl to the replayed upload body, and
    // takes the owner fields from the metadata.
    const std::optional<SharedArmyList> fetched = runTask(service.getSharedList(QStringLiteral("abc")));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->id, QStringLiteral("abc"));
    EXPECT_EQ(fetched->name, QStringLiteral("Strike Force"));
    EXPECT_EQ(fetched->points, 1995);
    EXPECT_EQ(fetched->rosterData, QStringLiteral("<roster/>"));
    EXPECT_EQ(fetched->armyRules, QStringLiteral(R"([{"name":"Oath"}])"));
    EXPECT_EQ(fetched->ownerUserId, QStringLiteral("owner-1"));
    EXPECT_EQ(fetched->ownerUsername, std::nullopt);
}

TEST_F(SharesTest, MissingSharesBadMetadataAndForeignAddressesAreTold)
{
    FirebaseAccountService &service = registerAccount();
    // An id the fake server has no answer for reads as nullopt rather than an error.
    EXPECT_EQ(runTask(service.getSharedList(QStringLiteral("unknown"))), std::nullopt);

    struct Case
    {
        FakeResponse metadata;
        QString message;
    };
    // Each case must throw KestrineError with this exact message. The cases are: a missing payload
    // URL, a non-HTTP address refused before it is fetched, a 401 on the metadata, and a 404 on
    // the payload.
    const Case cases[] = {
        {FakeResponse::json(Json{{"ownerUserId", "o"}}), QStringLiteral("Share metadata missing payload URL")},
        {FakeResponse::json(Json{{"payloadUrl", "file:///etc/passwd"}}),
         QStringLiteral("Failed to fetch share payload - unsupported address")},
        {FakeResponse::error(401), QStringLiteral("Failed to fetch shared list - HTTP 401")},
        {FakeResponse::json(Json{{"payloadUrl", api.baseUrl().toString() + QStringLiteral("/gone")}}),
         QStringLiteral("Failed to fetch share payload - HTTP 404")},
    };
    for (const Case &c : cases) {
        api.on("/api/shares/bad", c.metadata);
        try {
            runTask(service.getSharedList(QStringLiteral("bad")));
            ADD_FAILURE() << c.message.toStdString();
        } catch (const KestrineError &error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST_F(SharesTest, AShareIdStaysOneSegmentOfTheRequestPath)
{
    FirebaseAccountService &service = registerAccount();
    // Slashes, query and fragment marks, and dot segments must not change which path is requested,
    // and each id resolves to nullopt.
    for (const QString &id : {QStringLiteral("a/b"), QStringLiteral("x?y=1"), QStringLiteral("x#frag"),
                             QStringLiteral("../config"), QStringLiteral(".."), QStringLiteral(".")}) {
        const qsizetype before = api.requests().size();
        EXPECT_EQ(runTask(service.getSharedList(id)), std::nullopt) << id.toStdString();
        for (qsizetype i = before; i < api.requests().size(); ++i) {
            const QByteArray target = api.requests().at(i).target;
            EXPECT_TRUE(target.startsWith("/api/shares/")) << target.toStdString();
            // 12 is the length of "/api/shares/", so segment is whatever follows the prefix.
            const QByteArray segment = target.mid(12);
            EXPECT_FALSE(segment.contains('/') || segment.contains('?') || segment.contains('#') || segment == "..")
                << target.toStdString();
        }
    }
}

TEST_F(SharesTest, PayloadsAreReadThroughTheirAlternateKeys)
{
    // gameSystem and xml stand in for the usual keys. The string "1500" reads as 1500, the
    // stratagems array comes back as compact text, and a null armyRules reads as nullopt.
    const Json payload = parseJson(QByteArray(
        R"({"name":"L","gameSystem":"GS","xml":"<r/>","points":"1500","stratagems":[{"a":1}],"armyRules":null})"));
    const SharedArmyList share = FirebaseAccountService::parseSharePayload(payload, QStringLiteral("id"), std::nullopt, std::nullopt);
    EXPECT_EQ(share.gameSystemName, QStringLiteral("GS"));
    EXPECT_EQ(share.rosterData, QStringLiteral("<r/>"));
    EXPECT_EQ(share.points, 1500);
    EXPECT_EQ(share.stratagems, QStringLiteral(R"([{"a":1}])"));
    EXPECT_EQ(share.armyRules, std::nullopt);
    // A fractional-typed 1500.0 is not taken as an integer, so points reads as 0.
    const SharedArmyList fractional = FirebaseAccountService::parseSharePayload(
        parseJson(QByteArray(R"({"points":1500.0})")), QStringLiteral("id"), std::nullopt, std::nullopt);
    EXPECT_EQ(fractional.points, 0);
}

} // namespace
} // namespace kestrine::test
