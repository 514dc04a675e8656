/*
 * Drives the Admin Tools section of the settings screen end to end. The fixture signs a real cloud
 * account service in through fake identity, document and API servers, then marks that user as the
 * admin. It also registers one reference provider per edition, each offering a single generic
 * stratagem. Pressing the upload button sends one request per edition to the API. The tests then
 * read those requests and the message bars the presenter records, checking the token used, the
 * payload, and how a refused second upload is reported.
 */
#include "settings_fixture.h"

#include "cloud_fixture.h"

#include "settings/ui/settings_section.h"

#include "app/app_services.h"
#include "rules/reference/empty_reference_provider.h"
#include "support/log_capture.h"

#include <QDateTime>
#include <QPushButton>

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

const QString kAdmin = u"admin@example.com"_s;

// Offers exactly one stratagem with the given name and fixed costs and rules, so the uploaded
// payload can be matched field by field.
class GenericOnly final : public EmptyReferenceProvider
{
public:
    explicit GenericOnly(QString name)
    {
        Stratagem stratagem;
        stratagem.name = std::move(name);
        stratagem.cpCost = 2;
        stratagem.whenRules = u"Your Command phase."_s;
        stratagem.effectRules = u"Gain 1CP."_s;
        stratagem.secondaryEffectAdditionalCpCost = 1;
        stratagems.append(stratagem);
    }
    QCoro::Task<QList<Stratagem>> getGenericStratagems() override
    {
        QList<Stratagem> copy = stratagems;
        co_return copy;
    }
    QList<Stratagem> stratagems;
};

class EditionProviders final : public ReferenceProviders
{
public:
    // An edition with no entry gets an empty pointer, since QHash::value returns a
    // default-constructed value.
    std::shared_ptr<ReferenceDataProvider> providerFor(const QString &editionId) override
    {
        return providers.value(editionId);
    }
    // Two editions are registered, and the upload is expected to send both.
    QHash<QString, std::shared_ptr<ReferenceDataProvider>> providers{
        {u"wh40k-10e"_s, std::make_shared<GenericOnly>(u"Tenth Gambit"_s)},
        {u"wh40k-11e"_s, std::make_shared<GenericOnly>(u"Eleventh Gambit"_s)},
    };
};

// "Admin Tools" over the real cloud account, signed in against fake identity, document and API
// servers on 127.0.0.1.
class AdminUploadTest : public SettingsFixture
{
protected:
    AdminUploadTest()
    {
        // Every endpoint points at a local fake server; the identity server answers both the
        // sign-in and the token URLs.
        CloudSettings fixed;
        fixed.identityUrl = identity.baseUrl().toString();
        fixed.tokenUrl = identity.baseUrl().toString();
        fixed.documentUrl = documents.baseUrl().toString();
        fixed.apiUrl = api.baseUrl().toString();
        fixed.apiKey = u"test-api-key"_s;
        fixed.projectId = u"demo"_s;
        cloud = std::make_shared<FirebaseAccountService>([fixed] { return fixed; });
        Services::replace<FirebaseRestService>(cloud);
        Services::add<ReferenceProviders>(std::make_shared<EditionProviders>());
        // The token expires 3600 seconds, one hour, after now, so it stays valid for the whole
        // test.
        issuedToken = makeToken(u"uid-admin"_s, kAdmin, QDateTime::currentSecsSinceEpoch() + 3600);
        // Sign-in returns the issued token, and the lookup reports the same uid and email, so the
        // account is signed in as the admin.
        identity.on("/v1/accounts:signInWithPassword",
                    FakeResponse::json(Json{{"idToken", issuedToken}, {"refreshToken", "refresh-token-of-the-admin-0123456789"}}));
        identity.on("/v1/accounts:lookup",
                    FakeResponse::json(Json{{"users", Json::array({Json{{"localId", "uid-admin"}, {"email", kAdmin}}})}}));
        // Sign-in must finish before the screen opens, because the uploads are expected to carry
        // this token.
        runTask(cloud->signInWithEmailAndPassword(kAdmin, u"pw"_s));
        // Any document request under the config path gets an empty object, so writing the uploaded
        // stratagems succeeds.
        documents.onPrefix("/v1/projects/demo/databases/(default)/documents/config",
                           [](const RecordedRequest &) { return FakeResponse::json(Json::object()); });
        // The admin email in the environment text matches the signed-in address, which together
        // with signedInAs lets the Admin Tools section count as available.
        environment(u"KESTRINE_ADMIN_EMAIL="_s + kAdmin + u'\n');
        backend->signedInAs(kAdmin);
    }

    // Presses "Update Generic Stratagems" and waits for its message bar.
    void upload()
    {
        SettingsScreen &settings = open();
        SettingsSection *tools = settings.section(u"Admin Tools"_s);
        ASSERT_TRUE(tools && tools->isAvailable());
        tools->setExpanded(true);
        QPushButton *button = nullptr;
        // The button is found by its visible text, so renaming it breaks these tests.
        for (QPushButton *candidate : tools->findChildren<QPushButton *>()) {
            if (candidate->text() == u"Update Generic Stratagems"_s)
                button = candidate;
        }
        ASSERT_NE(button, nullptr);
        // Bars are cleared first so the wait ends on a bar from this press, allowing up to 30
        // seconds.
        presenter.bars.clear();
        button->click();
        ASSERT_TRUE(pumpUntil([this] { return !presenter.bars.empty(); }, std::chrono::seconds(30)));
    }

    [[nodiscard]] QList<RecordedRequest> uploads() const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : api.requests()) {
            // Matches on path rather than target, so both the plain request and the one with an
            // edition query are counted.
            if (request.path == "/api/config/generic-stratagems")
                found.append(request);
        }
        return found;
    }

    FakeHttpServer identity;
    FakeHttpServer documents;
    FakeHttpServer api;
    std::shared_ptr<FirebaseAccountService> cloud;
    QString issuedToken;
};

TEST_F(AdminUploadTest, BothEditionsGoOutWithTheUsersOwnToken)
{
    api.on("/api/config/generic-stratagems", FakeResponse::json(Json::object()));
    upload();
    EXPECT_EQ(presenter.bars.back().title, u"Success"_s);
    EXPECT_EQ(presenter.bars.back().message, u"Generic stratagems updated (10e + 11e)"_s);

    const QList<RecordedRequest> sent = uploads();
    ASSERT_EQ(sent.size(), 2);
    // The 10th edition goes first with no query; the 11th adds edition=11e.
    EXPECT_EQ(sent[0].target, "/api/config/generic-stratagems");
    EXPECT_EQ(sent[1].target, "/api/config/generic-stratagems?edition=11e");
    for (const RecordedRequest &request : sent)
        EXPECT_EQ(request.header("Authorization"), "Bearer " + issuedToken.toUtf8());
    const Json tenth = parseJson(sent[0].body)["stratagems"][0];
    EXPECT_EQ(tenth["name"], "Tenth Gambit");
    // cpCost goes out as the string "2" although the stratagem holds the number 2, while
    // secondaryEffectAdditionalCpCost stays numeric; the unset targetRules is sent as an empty
    // string.
    EXPECT_EQ(tenth["cpCost"], "2");
    EXPECT_EQ(tenth["whenRules"], "Your Command phase.");
    EXPECT_EQ(tenth["targetRules"], "");
    EXPECT_EQ(tenth["secondaryEffectAdditionalCpCost"], 1);
    EXPECT_EQ(parseJson(sent[1].body)["stratagems"][0]["name"], "Eleventh Gambit");
}

TEST_F(AdminUploadTest, ARefusedUploadIsReportedAsAFailureAndTheEarlierOneStays)
{
    // The server decides: it takes the 10th edition and refuses the 11th.
    api.on("/api/config/generic-stratagems", [](const RecordedRequest &request) {
        // Only the request whose target ends in the 11th-edition query is refused with 403; the
        // other gets an empty object.
        return request.target.endsWith("?edition=11e") ? FakeResponse::error(403, R"({"error":"forbidden"})")
                                                       : FakeResponse::json(Json::object());
    });
    LogCapture log;
    upload();
    EXPECT_EQ(presenter.bars.back().title, u"Error"_s);
    EXPECT_TRUE(presenter.bars.back().message.startsWith(u"Failed to update generic stratagems: "_s))
        << presenter.bars.back().message.toStdString();
    // No bar of the run may say Success, not just the last one, so a partial success is never
    // reported as success.
    for (const MessageBar &bar : presenter.bars)
        EXPECT_NE(bar.title, u"Success"_s);
    // Both uploads are still attempted, and only the second is refused.
    EXPECT_EQ(uploads().size(), 2);
    EXPECT_GE(documents.requests().size(), 1) << "the 10th-edition document was written before the refusal";
    bool logged = false;
    for (const QString &line : log.messages(LogLevel::Severe))
        logged = logged || line.startsWith(u"Error updating generic stratagems: "_s);
    EXPECT_TRUE(logged);
}

} // namespace
} // namespace kestrine::test
