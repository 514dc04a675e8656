/*
 * Runs ImportNameMatcher::bestMatch against the unit and model names of the installed 11th-edition
 * Necrons catalogue, for spellings a list text may use. For each query it checks the matched name,
 * the score and the ambiguity flag. Names are gathered by walking the whole JSON tree. An
 * unreadable file gives an empty list, which the size assertion then fails.
 */
#include "text_import/import_name_matcher.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

// The names of every unit and model entry of the real 11th-edition Necrons catalogue, in file
// order; a name may repeat (a unit and its model).
void collectNames(const QJsonValue &value, QStringList &names)
{
    // Arrays and objects are both descended into, so entries are found at any depth; other values
    // end the walk.
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            collectNames(item, names);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    const QString type = object.value(QStringLiteral("type")).toString();
    if (type == u"unit" || type == u"model")
        names.append(object.value(QStringLiteral("name")).toString());
    // Every member value is walked, so units nested inside another entry are collected as well.
    for (const QJsonValue &child : object)
        collectNames(child, names);
}

QStringList necronNames()
{
    QFile file(QStringLiteral(KESTRINE_SHARED_DATA_DIR "/wh40k-11e/Necrons.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    collectNames(QJsonDocument::fromJson(file.readAll()).object(), names);
    return names;
}

QString nameOf(const QString &name)
{
    return name;
}

TEST(ImportNameMatcherRealData, FindsNecronEntriesFromListTextNames)
{
    const QStringList names = necronNames();
    // More than 50 names shows that the file was found and parsed.
    ASSERT_GT(names.size(), 50);
    // Exact names score 100, equal keys after folding 95 and a singular against a plural 90. A
    // query contained in a longer name scores 65, and one edit on a long key 61.
    const struct
    {
        const char *query;
        const char *name; // nothing expected when empty
        int score;
        bool ambiguous;
    } cases[] = {
        {"Lychguard", "Lychguard", 100, false}, // unit and model share the name and the key
        {"Necron Warrior", "Necron Warriors", 90, false},
        {"necron warriors", "Necron Warriors", 95, false},
        {"Overlord", "Overlord", 100, false},
        {"Technomancr", "Technomancer", 61, false},
        {"C’tan Shard of the Void Dragon", "C'tan Shard of the Void Dragon", 95, false},
        {"Canoptek Macrocyte with gauss scalpel", "Canoptek Macrocyte w/ gauss scalpel", 95, false},
        {"Destroyers", "Skorpekh Destroyers", 65, true}, // first of several that contain it
        {"Hive Tyrant", "", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        const auto outcome =
            ImportNameMatcher::bestMatch(QString::fromUtf8(c.query), names, nameOf);
        // An empty expected name means bestMatch must find nothing at all.
        if (!*c.name) {
            EXPECT_FALSE(outcome);
            continue;
        }
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->item.toStdString(), c.name);
        EXPECT_EQ(outcome->score, c.score);
        EXPECT_EQ(outcome->ambiguous, c.ambiguous);
    }
}

} // namespace
} // namespace kestrine
