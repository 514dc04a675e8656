/*
 * Tests how the account service reads and writes remote documents against the fake document,
 * identity and API servers that CloudFixture provides. Integration switch documents under config/
 * count as on only for an exact boolean true, and are read with no Authorization header. The
 * visibility holder caches those switches and turns a target off when a read times out or no
 * account is registered. Token lists are read in either array shape. The per-user sync_metadata
 * document is created by POST when the PATCH gets a 404, and reads as defaults when missing.
 * Generic stratagems reach the document only for one edition.
 */
#include "cloud_fixture.h"

#include "cloud/integration_visibility.h"
#include "support/log_capture.h"
#include "support/started_task.h"

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

class RemoteDocumentsTest : public CloudFixture
{
protected:
    // Serves account uid-1 and signs in through the email/password flow, so later calls carry that
    // user id; the sync_metadata/uid-1 paths in the tests depend on it.
    FirebaseAccountService &signedInAccount()
    {
        serveAccount(QStringLiteral("uid-1"), QStringLiteral("ann@example.com"));
        FirebaseAccountService &service = registerAccount();
        runTask(service.signInWithEmailAndPassword(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
        return service;
    }

    void serveSwitch(const QByteArray &id, const Json &fields)
    {
        // Wraps the fields in a document body {"fields": ...}. The loop in the first test serves
        // different fields to the same id and expects different results, so a later registration
        // for a path must win over an earlier one.
        documents.on(documentPath("config/" + id), FakeResponse::json(Json{{"fields", fields}}));
    }
};

TEST_F(RemoteDocumentsTest, SwitchesReadOnlyExactBooleanTrue)
{
    // No sign-in here: switch reads must work without a user, which the empty Authorization header
    // check below confirms.
    FirebaseAccountService &service = registerAccount();
    struct Case
    {
        const char *fields;
        bool visible;
        bool eleventh;
    };
    // With visible absent, eleventh also reads false even though 11th is true. A stringValue
    // "true" does not count; only a booleanValue true does.
    const Case cases[] = {
        {R"({"visible":{"booleanValue":true},"11th":{"booleanValue":false}})", true, false},
        {R"({"visible":{"booleanValue":true},"11th":{"booleanValue":true}})", true, true},
        {R"({"11th":{"booleanValue":true}})", false, false},
        {R"({"visible":{"stringValue":"true"}})", false, false},
    };
    for (const Case &c : cases) {
        serveSwitch("armyassist", parseJson(QByteArray(c.fields)));
        const auto config = runTask(service.getIntegrationConfig(QStringLiteral("armyassist"),
                                                                 QStringLiteral("Army Assist")));
        EXPECT_EQ(config.visible, c.visible) << c.fields;
        EXPECT_EQ(config.eleventh, c.eleventh) << c.fields;
    }
    // Only the last request is inspected, but every case goes through the same unauthenticated
    // read.
    EXPECT_TRUE(documents.requests().back().header("Authorization").isEmpty());
    // A switch document the fake server has no answer for yields visible false rather than an
    // exception.
    const auto missing = runTask(service.getIntegrationConfig(QStringLiteral("nothing"), QStringLiteral("None")));
    EXPECT_FALSE(missing.visible);
}

TEST_F(RemoteDocumentsTest, VisibilityFollowsTheSwitchesAndASlowReadTurnsATargetOff)
{
    registerAccount();
    FirestoreIntegrationVisibility visibility;
    // Before any check has run, every switch starts off.
    EXPECT_FALSE(visibility.armyAssistVisible()());
    serveSwitch("armyassist", parseJson(QByteArray(R"({"visible":{"booleanValue":true},"11th":{"booleanValue":true}})")));
    serveSwitch("quillbrook", parseJson(QByteArray(R"({"visible":{"booleanValue":true},"11th":{"booleanValue":true}})")));
    runTask(visibility.checkArmyAssistConfig());
    runTask(visibility.checkQuillbrookConfig());
    EXPECT_TRUE(visibility.armyAssistVisible()());
    EXPECT_TRUE(visibility.armyAssistEleventh()());
    EXPECT_TRUE(visibility.quillbrookVisible()());

    LogCapture log;
    documents.on(documentPath("config/armyassist"), FakeResponse::neverAnswer());
    StartedTask<void> slow(visibility.checkArmyAssistConfig());
    // Waits until the second read of this path (the first came from the earlier check) is in
    // flight, so the clock advance below lands while the request is pending.
    ASSERT_TRUE(pumpUntil([&] { return documents.requestCount(documentPath("config/armyassist")) == 2; }));
    // The response never answers, so only the check's timeout can finish the task; 3s on the
    // manual clock is enough to pass it.
    manualClock.advance(3s);
    ASSERT_TRUE(slow.finish());
    // A timed-out read clears both switches that were true before, rather than keeping the cached
    // values.
    EXPECT_FALSE(visibility.armyAssistVisible()());
    EXPECT_FALSE(visibility.armyAssistEleventh()());
    EXPECT_TRUE(log.messages(LogLevel::Warning).contains(
        QStringLiteral("[getIntegrationConfig:Army Assist] Army Assist config check timed out")));
}

TEST_F(RemoteDocumentsTest, WithoutAnAccountEveryCheckSwitchesOffWithoutARequest)
{
    // No registerAccount call, so there is no account service; the check must switch off without
    // sending any document request.
    FirestoreIntegrationVisibility visibility;
    runTask(visibility.checkWar40kConfig());
    EXPECT_FALSE(visibility.war40kVisible()());
    EXPECT_TRUE(documents.requests().isEmpty());
}

TEST_F(RemoteDocumentsTest, CodeHostTokensComeInEitherShapeAndOnlyTheirCountIsLogged)
{
    FirebaseAccountService &service = registerAccount();
    LogCapture log;
    // Fine level makes low-level messages reach the capture too, so the leak check below also
    // covers them; the level is put back to Info afterwards.
    Logger::setRootLevel(LogLevel::Fine);
    // First shape: an arrayValue whose values are stringValue entries.
    documents.on(documentPath("config/github_tokens"),
                 FakeResponse::json(Json{{"fields", Json{{"tokens", Json{{"arrayValue", Json{{"values",
                     Json::array({Json{{"stringValue", "ghp_secretone"}}, Json{{"stringValue", "ghp_secrettwo"}}})}}}}}}}}));
    EXPECT_EQ(runTask(service.getGithubTokens()),
              (QStringList{QStringLiteral("ghp_secretone"), QStringLiteral("ghp_secrettwo")}));
    // Second shape: a plain JSON array of strings under tokens.
    documents.on(documentPath("config/github_tokens"),
                 FakeResponse::json(Json{{"fields", Json{{"tokens", Json::array({"ghp_direct"})}}}}));
    EXPECT_EQ(runTask(service.getGithubTokens()), QStringList{QStringLiteral("ghp_direct")});
    // One integerValue among the entries empties the whole result instead of dropping just that
    // entry.
    documents.on(documentPath("config/github_tokens"),
                 FakeResponse::json(Json{{"fields", Json{{"tokens", Json{{"arrayValue", Json{{"values",
                     Json::array({Json{{"stringValue", "ghp_ok"}}, Json{{"integerValue", "1"}}})}}}}}}}}));
    EXPECT_TRUE(runTask(service.getGithubTokens()).isEmpty());
    Logger::setRootLevel(LogLevel::Info);
    // Every token in these fixtures starts with ghp_, so no captured record at any level may
    // contain that text.
    for (const LogRecord &record : log.records())
        EXPECT_FALSE(record.message.contains(QStringLiteral("ghp_"))) << record.message.toStdString();
}

TEST_F(RemoteDocumentsTest, TheLegacySyncDocumentIsCreatedWhenThePatchFindsNone)
{
    FirebaseAccountService &service = signedInAccount();
    const QByteArray path = documentPath("sync_metadata/uid-1");
    // The 404 makes the PATCH of the user's document fail, which leads the service to create it by
    // POST to the collection.
    documents.on(path, FakeResponse::error(404));
    documents.on(documentPath("sync_metadata"), FakeResponse::json(Json::object()));

    Json metadata = Json::object();
    metadata["deletedLists"] = Json::array({" ", ""});
    metadata["folders"] = parseJson(QByteArray(R"([{"id":"all","name":"All Lists"},{"id":"f1","name":"Games","armyListIds":["l1"]}])"));
    metadata["undownloadedLists"] = Json::object();
    runTask(service.updateListSyncMetadata(metadata));

    // The PATCH is the second-to-last request, and the POST that creates the document is the last.
    const RecordedRequest &patch = documents.requests().at(documents.requests().size() - 2);
    EXPECT_EQ(patch.method, "PATCH");
    // The update mask names only folders and updatedAt, so the patch leaves the document's other
    // fields untouched.
    EXPECT_TRUE(patch.target.endsWith("?updateMask.fieldPaths=folders&updateMask.fieldPaths=updatedAt"));
    const RecordedRequest &post = documents.requests().back();
    EXPECT_EQ(post.method, "POST");
    EXPECT_TRUE(post.target.endsWith("/sync_metadata?documentId=uid-1"));
    // The created document gains userId, keeps undownloadedLists, omits deletedLists, and keeps
    // one of the two folders, dropping the "all" entry.
    const Json fields = parseJson(post.body)["fields"];
    EXPECT_EQ(fields["userId"], (Json{{"stringValue", "uid-1"}}));
    EXPECT_TRUE(fields.contains("undownloadedLists"));
    EXPECT_FALSE(fields.contains("deletedLists"));
    EXPECT_EQ(fields["folders"]["arrayValue"]["values"].size(), 1u);
}

TEST_F(RemoteDocumentsTest, AMissingLegacySyncDocumentReadsAsTheDefaults)
{
    FirebaseAccountService &service = signedInAccount();
    // A 404 reads as a default document, not as nullopt: one "all" folder with empty armyListIds
    // and no lastFolderUpdate key.
    documents.on(documentPath("sync_metadata/uid-1"), FakeResponse::error(404));
    const std::optional<Json> metadata = runTask(service.getListSyncMetadata());
    ASSERT_TRUE(metadata);
    EXPECT_EQ((*metadata)["folders"], parseJson(QByteArray(R"([{"id":"all","name":"All Lists","armyListIds":[]}])")));
    EXPECT_FALSE(metadata->contains("lastFolderUpdate"));

    // An arrayValue without values reads as an empty array. Stored documents carry
    // lastFolderUpdate as a null value, whereas the defaults above lack the key entirely.
    documents.on(documentPath("sync_metadata/uid-1"),
                 FakeResponse::json(Json{{"fields", Json{{"folders", Json{{"arrayValue", Json::object()}}},
                                                          {"userConfirmedEmptyFolders", Json{{"booleanValue", true}}}}}}));
    const std::optional<Json> stored = runTask(service.getListSyncMetadata());
    EXPECT_EQ((*stored)["folders"], Json::array());
    EXPECT_EQ((*stored)["userConfirmedEmptyFolders"], true);
    EXPECT_TRUE((*stored)["lastFolderUpdate"].is_null());
}

TEST_F(RemoteDocumentsTest, GenericStratagemsReachTheDocumentOnlyFor10thEdition)
{
    FirebaseAccountService &service = signedInAccount();
    api.on("/api/config/generic-stratagems", FakeResponse::json(Json::object()));
    documents.on(documentPath("config/generic_strats"), FakeResponse::error(404));
    documents.on(documentPath("config"), FakeResponse::json(Json::object()));
    const QList<Json> stratagems{Json{{"name", "Fire Overwatch"}, {"cp", 1}}};

    // Any edition other than 10e goes only to the API with an edition query and sends no document
    // request.
    runTask(service.updateGenericStratagemsConfig(stratagems, QStringLiteral("11e")));
    EXPECT_EQ(documents.requestCount(documentPath("config/generic_strats")), 0);
    EXPECT_TRUE(api.requests().back().target.endsWith("?edition=11e"));

    // 10e also writes the generic_strats document. The 404 served for it leads to creation by POST
    // to config with documentId generic_strats.
    runTask(service.updateGenericStratagemsConfig(stratagems, QStringLiteral("10e")));
    EXPECT_EQ(documents.requestCount(documentPath("config/generic_strats")), 1);
    const Json created = parseJson(documents.requests().back().body)["fields"];
    // Integers are encoded in the document as integerValue holding a string, so cp 1 becomes "1".
    EXPECT_EQ(created["stratagems"]["arrayValue"]["values"][0]["mapValue"]["fields"]["cp"],
              (Json{{"integerValue", "1"}}));
    EXPECT_TRUE(documents.requests().back().target.endsWith("/config?documentId=generic_strats"));
}

} // namespace
} // namespace kestrine::test
