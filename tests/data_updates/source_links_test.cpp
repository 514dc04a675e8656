/*
 * Checks parsing of direct-host source entries and "r2:" listing sentinels, and the log text of
 * sync results. entry builds a JSON object with name, url, system and an optional index, then
 * passes it to DirectSourceEntry::tryParse, which returns an empty optional on rejection.
 */
#include "data_updates/direct_source.h"
#include "data_updates/direct_source_sync.h"
#include "data_updates/listing_source.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace Qt::StringLiterals;

namespace {

std::optional<DirectSourceEntry> entry(const char *url, const char *system, const char *index = nullptr)
{
    Json value{{"name", "Host"}, {"url", url}, {"system", system}};
    if (index)
        value["index"] = index;
    return DirectSourceEntry::tryParse(value);
}

TEST(SourceLinksTest, DirectHostEntriesAcceptOnlySafeAddressesIdsAndIndexPaths)
{
    // Plain http is refused for a public host but accepted for the loopback forms below.
    EXPECT_FALSE(entry("http://data.example", "a_b"));
    EXPECT_TRUE(entry("https://data.example", "a_b"));
    for (const char *loopback : {"http://localhost:8080/d", "http://127.0.0.1/d", "http://[::1]/d"})
        EXPECT_TRUE(entry(loopback, "a_b")) << loopback;
    // Trailing slashes are stripped from the url.
    EXPECT_EQ(entry("https://data.example/d///", "a_b")->url, u"https://data.example/d"_s);
    // Refused ids: one with no underscore, one with a leading or trailing underscore, and one
    // containing a space. The next line shows that surrounding spaces are trimmed and that dots,
    // dashes and several underscores are allowed.
    for (const char *system : {"plain", "_leading", "a b_c", "a_"})
        EXPECT_FALSE(entry("https://d.example", system)) << system;
    EXPECT_EQ(entry("https://d.example", " a.b-c_d_e.f ")->system, u"a.b-c_d_e.f"_s);
    // Refused index paths: a parent segment, a dot-prefixed segment, an absolute path, or a colon.
    for (const char *index : {"../i.json", "sub/.hidden/i.json", "/abs/i.json", "a/b:c.json"})
        EXPECT_FALSE(entry("https://d.example", "a_b", index)) << index;
    // A blank index defaults to index.json, and backslashes become forward slashes.
    EXPECT_EQ(entry("https://d.example", "a_b", "   ")->index, u"index.json"_s);
    EXPECT_EQ(entry("https://d.example", "a_b", "sub\\dir\\i.json")->index, u"sub/dir/i.json"_s);
    // A url that is not a string is refused rather than converted.
    EXPECT_FALSE(DirectSourceEntry::tryParse(Json{{"name", "n"}, {"url", 5}, {"system", "a_b"}}));
}

TEST(SourceLinksTest, ListingSentinelsNameASystemAndBranch)
{
    // Needs a non-empty system after "r2:". A trailing colon with an empty branch is refused, and
    // ordinary URLs are not sentinels.
    EXPECT_FALSE(R2Sentinel::tryParse(u"r2:"_s));
    EXPECT_FALSE(R2Sentinel::tryParse(u"r2:core:"_s));
    EXPECT_FALSE(R2Sentinel::tryParse(u"https://github.com/a/b"_s));
    // With no branch given, the branch is main, and systemDir joins system and branch with an
    // underscore.
    EXPECT_EQ(R2Sentinel::tryParse(u"r2:core"_s)->systemDir(), u"core_main"_s);
    EXPECT_EQ(R2Sentinel::tryParse(u"r2:core:stage"_s)->branch, u"stage"_s);
}

TEST(SourceLinksTest, SyncResultsReadInTheLog)
{
    EXPECT_EQ(toString(DirectSyncOutcome::upToDate), u"DirectSyncOutcome.upToDate"_s);
    DirectSyncResult result;
    result.outcome = DirectSyncOutcome::updated;
    result.downloaded = 3;
    result.removed = 1;
    result.bytes = 42;
    EXPECT_EQ(result.toString(), u"updated (downloaded=3, removed=1, bytes=42)"_s);
    result.detail = u"note"_s;
    // The detail, when set, becomes the last item inside the parentheses.
    EXPECT_EQ(result.toString(), u"updated (downloaded=3, removed=1, bytes=42, note)"_s);
}

} // namespace
