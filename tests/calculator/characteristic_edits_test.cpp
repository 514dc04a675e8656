/*
 * Tests the characteristic edit rules. validate returns no message for accepted text and the exact
 * refusal text otherwise, and process turns accepted text into the form that is stored.
 * editorStartText and formatRangeDisplay turn stored values back into editor and display text. The
 * table test only calls process after validate has accepted the input, so refused rows never reach
 * process.
 */
#include "calculator/mathhammer_characteristic_edits.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using namespace Qt::StringLiterals;
namespace edits = characteristic_edits;

// Refusal messages shared by several rows; they are compared exactly, so any change to a
// validator's wording fails these tests.
const QString kAttacksDice = u"A (Attacks) must be an integer between 1 and 40, or dice notation (e.g., D6+2, 2D6, D3)"_s;
const QString kAttacksSides = u"A (Attacks): Die sides must be between 1 and 20 (e.g., D6, D3, D12)"_s;
const QString kAttacksModifier = u"A (Attacks): Modifier must be between +1 and +20"_s;
const QString kDamageDice = u"D (Damage) must be an integer between 1 and 40, or dice notation (e.g., D6+2, 2D6, D3)"_s;
const QString kRange = u"Range must be an integer between 1 and 99 (inches), or \"Melee\""_s;
const QString kStrength = u"S (Strength) must be an integer between 1 and 40"_s;
const QString kAp = u"AP must be an integer between -40 and 40"_s;

// Every input form of every characteristic: accepted ones with their stored form, refused ones
// with their message.
TEST(CharacteristicEdits, AcceptExactlyTheInputFormsOfEachCharacteristic)
{
    // One row per input. An empty message means the text is accepted and stored must equal what
    // process returns; for refused rows stored is left empty and never read.
    struct Case
    {
        QString name;
        QString text;
        std::optional<QString> message;
        QString stored;
    };
    // Rows trace each rule. Plain A takes 1 to 40, so 0 and 41 get the general dice message. The
    // dice count is unbounded (the 20-digit count is accepted), but sides must be 1 to 20 (D21 and
    // D0 fail) and a modifier +1 to +20 (D6+0 and D6+21 fail). A lowercase d and a minus modifier
    // fall back to the general message. A bare BS or WS digit gains a "+". AP 2 and +2 both store
    // -2. A Range number gains an inch mark, and melee in any case is stored as Melee.
    const Case cases[] = {
        {u"A"_s, u"3"_s, {}, u"3"_s},
        {u"A"_s, u"40"_s, {}, u"40"_s},
        {u"A"_s, u"41"_s, kAttacksDice, {}},
        {u"A"_s, u"0"_s, kAttacksDice, {}},
        {u"A"_s, u"D6"_s, {}, u"D6"_s},
        {u"A"_s, u"3D6+2"_s, {}, u"3D6+2"_s},
        {u"A"_s, u"D20+20"_s, {}, u"D20+20"_s},
        {u"A"_s, u"99999999999999999999D6"_s, {}, u"99999999999999999999D6"_s},
        {u"A"_s, u"d6"_s, kAttacksDice, {}},
        {u"A"_s, u"D6+0"_s, kAttacksModifier, {}},
        {u"A"_s, u"D6+21"_s, kAttacksModifier, {}},
        {u"A"_s, u"D21"_s, kAttacksSides, {}},
        {u"A"_s, u"D0+30"_s, kAttacksSides, {}},
        {u"A"_s, u"D99999999999999999999"_s, kAttacksSides, {}},
        {u"A"_s, u"D6-1"_s, kAttacksDice, {}},
        {u"A"_s, u""_s, kAttacksDice, {}},
        {u"D"_s, u"D3+1"_s, {}, u"D3+1"_s},
        {u"D"_s, u"x"_s, kDamageDice, {}},
        {u"D"_s, u"D21"_s, u"D (Damage): Die sides must be between 1 and 20 (e.g., D6, D3, D12)"_s, {}},
        {u"D"_s, u"D6+0"_s, u"D (Damage): Modifier must be between +1 and +20"_s, {}},
        {u"BS"_s, u"4"_s, {}, u"4+"_s},
        {u"BS"_s, u"4+"_s, {}, u"4+"_s},
        {u"WS"_s, u"2"_s, {}, u"2+"_s},
        {u"BS"_s, u"7"_s, u"BS must be 2+, 3+, 4+, 5+, 6+ or just 2-6"_s, {}},
        {u"WS"_s, u"1+"_s, u"WS must be 2+, 3+, 4+, 5+, 6+ or just 2-6"_s, {}},
        {u"WS"_s, u"3++"_s, u"WS must be 2+, 3+, 4+, 5+, 6+ or just 2-6"_s, {}},
        {u"S"_s, u"1"_s, {}, u"1"_s},
        {u"S"_s, u"+8"_s, {}, u"+8"_s},
        {u"S"_s, u"41"_s, kStrength, {}},
        {u"S"_s, u""_s, kStrength, {}},
        {u"S"_s, u"D6"_s, kStrength, {}},
        {u"AP"_s, u"2"_s, {}, u"-2"_s},
        {u"AP"_s, u"+2"_s, {}, u"-2"_s},
        {u"AP"_s, u"-2"_s, {}, u"-2"_s},
        {u"AP"_s, u"0"_s, {}, u"0"_s},
        {u"AP"_s, u"-40"_s, {}, u"-40"_s},
        {u"AP"_s, u"41"_s, kAp, {}},
        {u"AP"_s, u"1.5"_s, kAp, {}},
        {u"Range"_s, u"18"_s, {}, u"18\""_s},
        {u"Range"_s, u"18\""_s, {}, u"18\""_s},
        {u"Range"_s, u"MELEE"_s, {}, u"Melee"_s},
        {u"Range"_s, u"melee"_s, {}, u"Melee"_s},
        {u"Range"_s, u"0"_s, kRange, {}},
        {u"Range"_s, u"100"_s, kRange, {}},
        {u"Range"_s, u"12-24"_s, kRange, {}},
        {u"Type"_s, u""_s, u"Value cannot be empty"_s, {}},
        {u"Ld"_s, u""_s, u"Value cannot be empty"_s, {}},
        {u"Ld"_s, u"6+"_s, {}, u"6+"_s},
        {u"Keywords"_s, u"Assault, Heavy"_s, {}, u"Assault, Heavy"_s},
    };
    for (const Case &c : cases) {
        // Labels any failure with the characteristic and its input text, because the loop asserts
        // many rows under one test name.
        SCOPED_TRACE((c.name + u" = '"_s + c.text + u"'"_s).toStdString());
        EXPECT_EQ(edits::validate(c.name, c.text), c.message);
        // Only accepted rows have a stored form to compare.
        if (!c.message) {
            EXPECT_EQ(edits::process(c.name, c.text), c.stored);
        }
    }
}

TEST(CharacteristicEdits, EditorStartsRangesWithoutTheirInchMark)
{
    // Only a Range loses its trailing inch mark; Melee, a dash and every other characteristic
    // start the editor unchanged.
    EXPECT_EQ(edits::editorStartText(u"Range"_s, u"24\""_s), u"24");
    EXPECT_EQ(edits::editorStartText(u"Range"_s, u"Melee"_s), u"Melee");
    EXPECT_EQ(edits::editorStartText(u"Range"_s, u"-"_s), u"-");
    EXPECT_EQ(edits::editorStartText(u"BS"_s, u"3+"_s), u"3+");
    EXPECT_EQ(edits::editorStartText(u"A"_s, u"D6"_s), u"D6") << "only a Range loses characters";

    // formatRangeDisplay trims spaces, keeps the first number of a span and re-adds the mark ("
    // 12-24\" " gives 12"), normalises melee, leaves empty text empty and leaves unrecognised text
    // such as N/A merely trimmed.
    EXPECT_EQ(edits::formatRangeDisplay(u" 12-24\" "_s), u"12\"");
    EXPECT_EQ(edits::formatRangeDisplay(u"MELEE"_s), u"Melee");
    EXPECT_EQ(edits::formatRangeDisplay(u""_s), u"");
    EXPECT_EQ(edits::formatRangeDisplay(u" N/A "_s), u"N/A");
}

} // namespace
} // namespace kestrine
