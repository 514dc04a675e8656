#pragma once

#include "foundation/errors.h"
#include "text_import/import_recipe.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace kestrine::test {

// A unit's text form with its marks: " warlord", " E=<enhancement>", " K=<keywords>".
inline QString unitLine(const UnitRecipe &unit)
{
    QString line = unit.text();
    if (unit.warlord)
        line += QStringLiteral(" warlord");
    if (unit.enhancement)
        line += QStringLiteral(" E=") + *unit.enhancement;
    if (!unit.keywords.isEmpty())
        line += QStringLiteral(" K=") + unit.keywords.join(u',');
    return line;
}

// A group's text form, after "[<models>] " when it counts models.
inline QString groupLine(const ItemGroupRecipe &group)
{
    return (group.models ? QStringLiteral("[%1] ").arg(*group.models) : QString()) + group.text();
}

// A recipe as lines of text, for comparing whole parses with an expected text written in a test:
// the header fields, then each unit with its marks and one indented line per item group.
inline QString recipeText(const ImportRecipe &recipe)
{
    const auto optional = [](const auto &value) {
        if (!value)
            return QStringLiteral("-");
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, QString>)
            return *value;
        else
            return QString::number(*value);
    };
    QStringList lines;
    lines << QStringLiteral("list: ") + recipe.listName
          << QStringLiteral("points: ") + optional(recipe.points)
          << QStringLiteral("factions: ") + recipe.factions.join(QStringLiteral(" | "))
          << QStringLiteral("detachment: ") + optional(recipe.detachment)
          << QStringLiteral("detachment points: ") + optional(recipe.detachmentPoints)
          << QStringLiteral("disposition: ") + optional(recipe.disposition)
          << QStringLiteral("battle size: ") + optional(recipe.battleSize);
    for (const UnitRecipe &unit : recipe.units) {
        lines << unitLine(unit);
        for (const ItemGroupRecipe &group : unit.itemGroups)
            lines << QStringLiteral("  ") + groupLine(group);
    }
    return lines.join(u'\n');
}

// One line: the fields that are set, then each unit with its item groups in braces, then the
// warnings; for tables of short texts.
inline QString recipeSummary(const ImportRecipe &recipe)
{
    QStringList parts;
    if (!recipe.listName.isEmpty())
        parts << QStringLiteral("name=") + recipe.listName;
    if (recipe.points)
        parts << QStringLiteral("points=%1").arg(*recipe.points);
    if (!recipe.factions.isEmpty())
        parts << QStringLiteral("factions=") + recipe.factions.join(u'|');
    if (recipe.detachment)
        parts << QStringLiteral("detachment=") + *recipe.detachment;
    if (recipe.detachmentPoints)
        parts << QStringLiteral("dp=%1").arg(*recipe.detachmentPoints);
    if (recipe.disposition)
        parts << QStringLiteral("disposition=") + *recipe.disposition;
    if (recipe.battleSize)
        parts << QStringLiteral("size=") + *recipe.battleSize;
    for (const UnitRecipe &unit : recipe.units) {
        QString line = unitLine(unit);
        QStringList groups;
        for (const ItemGroupRecipe &group : unit.itemGroups)
            groups << groupLine(group);
        if (!groups.isEmpty())
            line += QStringLiteral(" {") + groups.join(QStringLiteral("; ")) + u'}';
        parts << line;
    }
    for (const ImportWarning &warning : recipe.warnings)
        parts << QStringLiteral("warning: ") + warning.text();
    return parts.join(QStringLiteral(" / "));
}

// The summary of a parse, or "error: <message>" when the parser rejects the text.
template <typename Parse> QString parseSummary(Parse parse, const QString &text)
{
    try {
        return recipeSummary(parse(text));
    } catch (const FormatError &error) {
        return QStringLiteral("error: ") + error.message();
    }
}

// One parse of a table: a named text and its expected summary or "error: <message>".
struct ParseCase
{
    const char *name;
    const char *text;
    const char *expected;
};

template <typename Parse, size_t N> void expectParses(Parse parse, const ParseCase (&cases)[N])
{
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseSummary(parse, QString::fromUtf8(c.text)).toStdString(), c.expected);
    }
}

inline QString warningsText(const ImportRecipe &recipe)
{
    QStringList lines;
    for (const ImportWarning &warning : recipe.warnings)
        lines << warning.text();
    return lines.join(u'\n');
}

inline QString listTextFixture(const QString &name)
{
    QFile file(QStringLiteral(KESTRINE_TEST_DATA_DIR "/list_texts/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace kestrine::test
