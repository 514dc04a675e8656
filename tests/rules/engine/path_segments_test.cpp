/*
 * Table test for the "::" path helpers. pathHasSegment and pathLastSegmentIs must agree with a
 * split that consumes each "::" from the left, so the third colon of ":::" starts the next
 * segment, as pathSegments shows for "a:::b".
 */
#include "rules/engine/path_segments.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

TEST(PathSegmentsTest, SegmentAndLastSegmentTests)
{
    struct Case
    {
        const char16_t *path;
        const char16_t *segment;
        bool has;
        bool last;
    };
    // Matching is by whole segment, so "bc", "xb" and "bb" never count as "b". An empty path is
    // one empty segment, and a trailing "::" adds an empty last segment.
    const Case cases[] = {
        {u"a::b::c", u"b", true, false},
        {u"a::bc", u"b", false, false},
        {u"a::b", u"b", true, true},
        {u"a::b::", u"b", true, false},
        {u"b", u"b", true, true},
        {u"", u"", true, true},
        {u"a::b::", u"", true, true},
        {u"a:::b", u":b", true, true},
        {u"::x", u"", true, false},
        {u"ab::c", u"a", false, false},
        {u"xb::b", u"b", true, true},
        {u"b::xb", u"b", true, false},
        {u"a::b:c", u"b", false, false},
        {u"a:b::c", u"b", false, false},
        {u"a::::b", u"b", true, true},
        {u"a:::b", u"b", false, false},
        {u"a:::::b", u"b", false, false},
        {u"b:::c", u"b", true, false},
        {u"c::bb::b", u"b", true, true},
        {u"c::bb", u"b", false, false},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE labels any failure with the path and segment of the failing row.
        SCOPED_TRACE(QString::fromUtf16(c.path).toStdString() + " / "
                     + QString::fromUtf16(c.segment).toStdString());
        EXPECT_EQ(pathHasSegment(QStringView(c.path), QStringView(c.segment)), c.has);
        EXPECT_EQ(pathLastSegmentIs(QStringView(c.path), QStringView(c.segment)), c.last);
    }
    EXPECT_EQ(pathSegments(QStringLiteral("a:::b")), (QStringList{u"a"_qs, u":b"_qs}));
}

} // namespace
} // namespace kestrine
