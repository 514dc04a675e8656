/*
 * Tests RuleComponents, which renders rule component rows into text and sorts rows by display
 * order, and the two ReferenceIds comparison modes. Rows are pointers into parsed JSON, so each
 * helper keeps its Json alive while the rows are used.
 */
#include "foundation/errors.h"
#include "reference/reference_ids.h"
#include "reference/rule_components.h"

#include "reference_fixture.h"

namespace kestrine::test {
namespace {

using namespace Qt::StringLiterals;

QString rendered(const Json &components)
{
    // The rows point at elements of components, which outlives them within this call.
    RuleComponents::Rows rows;
    for (const Json &component : components)
        rows.append(&component);
    return RuleComponents::buildDescriptionFromComponents(rows);
}

TEST(RuleComponentsTest, RenderingByType)
{
    const struct
    {
        const char *components;
        QString text;
    } cases[] = {
        {R"([{"type": "header", "textContent": "H"}, {"type": "text", "textContent": "One"},
             {"type": "text", "textContent": "Two"}])",
         u"**H**\nOne\n\nTwo"_s},
        {R"([{"type": "accordion", "subtitle": "Sub"}])", u"_Sub_"_s},
        {R"([{"type": "text", "textContent": "A"}, {"type": "image"}, {"type": "image"},
             {"type": "text", "textContent": "B"}])",
         u"A\n\nB"_s},
        {R"([{"type": "triggerEffectAccordion", "trigger": "T"}, {"type": "image", "altText": "Alt"},
             {"type": "anything", "textContent": "<b>Plain</b>"}])",
         u"**Trigger:** T\n\nAlt\n\nPlain"_s},
        {R"([{"type": "accordion"}, {"type": "header"}])", u"****"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rendered(parseJson(QByteArray(c.components))), c.text) << c.components;
}

TEST(RuleComponentsTest, DisplayOrderFailsOnlyBetweenTwoValues)
{
    const auto order = [](const char *rows, bool lenient) {
        const Json json = parseJson(QByteArray(rows));
        RuleComponents::Rows sorted;
        for (const Json &row : json)
            sorted.append(&row);
        // The lenient flag selects the numeric sort, which treats text values as absent.
        lenient ? RuleComponents::sortByNumericDisplayOrder(sorted) : RuleComponents::sortByDisplayOrder(sorted);
        QString names;
        for (const Json *row : sorted)
            names += QString::fromStdString((*row)["n"].get<std::string>());
        return names;
    };
    // Rows without a displayOrder sort last, and 1.5 sorts before 2.
    EXPECT_EQ(order(R"([{"n": "c"}, {"n": "b", "displayOrder": 2}, {"n": "a", "displayOrder": 1.5}])", false), u"abc"_s);
    // A text displayOrder passes when the only other row has no value, since the two are never
    // compared.
    EXPECT_EQ(order(R"([{"n": "a", "displayOrder": "1"}, {"n": "b"}])", false), u"ab"_s) << "never compared with a value";
    // Text "1" and number 2 are both values, and comparing them throws FormatError.
    EXPECT_THROW(order(R"([{"n": "a", "displayOrder": "1"}, {"n": "b"}, {"n": "c", "displayOrder": 2}])", false),
                 FormatError);
    // With "1" counted as no value, a (2) comes first and b and c keep their input order.
    EXPECT_EQ(order(R"([{"n": "b", "displayOrder": "1"}, {"n": "c"}, {"n": "a", "displayOrder": 2}])", true), u"abc"_s)
        << "the lenient order counts text as no value";
}

TEST(ReferenceIdsTest, TheTwoComparisonModes)
{
    const struct
    {
        Json value;
        Json id;
        bool asText;
        bool asStored;
    } cases[] = {
        {Json(12), Json("12"), true, false},
        {Json("12"), Json("12"), true, true},
        {Json(12), Json(12), true, true},
        {Json(), Json(), false, false},
        {Json(true), Json("true"), true, false},
    };
    for (const auto &c : cases) {
        // sameAsText compares against the id's text form, so 12 equals "12" and true equals
        // "true". Null has no text form, and an empty string does not match it. sameAsStored needs
        // the same JSON type, so only equal-typed pairs match, and null never matches null.
        EXPECT_EQ(ReferenceIds::sameAsText(c.value, ReferenceTables::textOf(c.id).value_or(QString())), c.asText)
            << c.value.dump() << " " << c.id.dump();
        EXPECT_EQ(ReferenceIds::sameAsStored(c.value, c.id), c.asStored) << c.value.dump() << " " << c.id.dump();
    }
}

} // namespace
} // namespace kestrine::test
