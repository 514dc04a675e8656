/*
 * Checks the static preference registry and its decoders. The registry has a fixed size and order,
 * and its keys are unique. Decoders map stored JSON to typed values, and each bad value below
 * yields the preference's default rather than an error. Keys map to a scope and, for members of
 * keyed collections, to their collection.
 */
#include "foundation/prefs.h"

#include <gtest/gtest.h>

#include <set>

using namespace kestrine;

TEST(Prefs, RegistryShape)
{
    // 38 single preferences and 5 keyed collections; none of the 38 belongs to a collection, so
    // collectionFor must answer null for each.
    EXPECT_EQ(Prefs::registry().size(), 38u);
    EXPECT_EQ(Prefs::collections().size(), 5u);
    std::set<QString> keys;
    for (const PrefBase *pref : Prefs::registry()) {
        EXPECT_TRUE(keys.insert(pref->key()).second) << pref->key().toStdString();
        EXPECT_EQ(Prefs::byKey(pref->key()), pref);
        EXPECT_EQ(Prefs::collectionFor(pref->key()), nullptr) << pref->key().toStdString();
    }
    EXPECT_EQ(Prefs::registry().front()->key(), QStringLiteral("theme"));
    EXPECT_EQ(Prefs::registry().back()->key(), QStringLiteral("overlaySettings"));
}

TEST(Prefs, Decoders)
{
    const auto &font = Prefs::fontSizeMultiplier;
    // Numbers are clamped to 0.5..2.0 (3 gives 2.0, 0.2 gives 0.5), while a numeric string gives
    // the default 1.0; an integer still decodes to a float.
    EXPECT_EQ(font.decode(3), 2.0);
    EXPECT_EQ(font.decode(0.2), 0.5);
    EXPECT_EQ(font.decode(1), 1.0);
    EXPECT_EQ(font.decode("1.4"), 1.0);
    EXPECT_TRUE(font.decodeJson(1).is_number_float());

    const auto &port = Prefs::overlayPort;
    // Only integers in 1..65535 are kept; zero, 65536, negatives, a float such as 8080.0, text and
    // null all fall back to 8080.
    for (const Json &bad : {Json(0), Json(65536), Json(-1), Json(8080.0), Json("8080"), Json()})
        EXPECT_EQ(port.decode(bad), 8080) << bad.dump();
    EXPECT_EQ(port.decode(65535), 65535);

    EXPECT_EQ(Prefs::allListsSortBy.decode("points"), QStringLiteral("points"));
    // Enum-like text must match exactly, so a difference in case gives the default.
    EXPECT_EQ(Prefs::allListsSortBy.decode("Points"), QStringLiteral("lastModified"));

    EXPECT_EQ(Prefs::dataUpdateMode.decode("off"), QStringLiteral("off"));
    EXPECT_EQ(Prefs::dataUpdateMode.decode("OFF"), QStringLiteral("auto"));
    EXPECT_EQ(Prefs::dataUpdateMode.decode(nullptr), QStringLiteral("auto"));

    const auto &favourites = Prefs::createRosterFavoriteCatalogues;
    // Non-string elements are dropped from a list, and a non-list gives an empty list.
    EXPECT_EQ(favourites.decode(Json::parse(R"(["a", 3, null, "b"])")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(favourites.decode(Json::parse(R"({"a": "b"})")).isEmpty());

    // An object passes through with its key order kept; anything else gives an empty object.
    EXPECT_EQ(Prefs::overlaySettings.decode(Json::parse(R"({"b":1,"a":2})")).dump(),
              R"({"b":1,"a":2})");
    EXPECT_EQ(Prefs::overlaySettings.decode(Json::array()), Json::object());
}

TEST(Prefs, WrongTypesWithoutDecoderGiveDefault)
{
    // A string is not a bool, so each preference gives its own default; only a real boolean is
    // taken, and 1 is not one.
    EXPECT_TRUE(Prefs::wideLayoutsEnabled.decode("true"));
    EXPECT_FALSE(Prefs::hideStatusBar.decode("true"));
    EXPECT_FALSE(Prefs::hideStatusBar.decode(1));
    EXPECT_TRUE(Prefs::hideStatusBar.decode(true));
    EXPECT_EQ(Prefs::theme.decode(5), QStringLiteral("standard_dark"));
    EXPECT_EQ(Prefs::theme.decode("ocean"), QStringLiteral("ocean"));
}

TEST(Prefs, ScopesAndCollections)
{
    const QString member = Prefs::unitDefault.keyFor(QStringLiteral("abc"));
    EXPECT_EQ(Prefs::byKey(member), nullptr);
    // A member key of a collection is not a registered preference, yet it has the collection's
    // scope; the bare collection name and a key in different case have none.
    EXPECT_EQ(Prefs::scopeOf(member), PrefScope::account);
    EXPECT_EQ(Prefs::scopeOf(QStringLiteral("pane")), std::nullopt);
    EXPECT_EQ(Prefs::scopeOf(QStringLiteral("pane/x.tab")), PrefScope::device);
    EXPECT_EQ(Prefs::scopeOf(QStringLiteral("fontSizeMultiplier")), PrefScope::device);
    EXPECT_EQ(Prefs::scopeOf(QStringLiteral("Theme")), std::nullopt);
    EXPECT_EQ(Prefs::pane.keyFor(QString()), QStringLiteral("pane/"));
    EXPECT_EQ(Prefs::collectionFor(QStringLiteral("mathhammer.target/1")),
              &Prefs::mathhammerTarget);
}
