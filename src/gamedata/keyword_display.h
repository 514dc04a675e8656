#pragma once

#include "gamedata/common_elements.h"
#include "gamedata/profile.h"
#include "gamedata/selection.h"

#include "foundation/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrine {

// The keywords of one unit or model that a group of units does not share.
struct KeywordGroup final
{
    QString label;
    QStringList keywords;

    // {"label": label, "keywords": keywords}.
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const KeywordGroup &, const KeywordGroup &) = default;
};

struct GroupedKeywords final
{
    QStringList shared;
    std::vector<KeywordGroup> groups;

    [[nodiscard]] bool isEmpty() const { return shared.isEmpty() && groups.empty(); }
};

// How keywords look in every list view and export.
class KeywordDisplay final
{
public:
    KeywordDisplay() = delete;

    // The comma-separated tokens, trimmed, without empty and "-" tokens.
    [[nodiscard]] static QStringList split(const QString &value);
    // The tokens joined with ", ", modified ones marked with "*".
    [[nodiscard]] static QString markValue(const Characteristic &characteristic);
    [[nodiscard]] static QString markToken(const QString &token, const Characteristic &characteristic);
    // Category names that are not shown as keywords (Dx, non-..., weapon categories of upgrades).
    [[nodiscard]] static bool isHiddenCategory(const QString &name, const QString &selectionType);
    // The keywords the units share, and each unit's and model's own further keywords.
    [[nodiscard]] static GroupedKeywords group(const SelectionList &units, bool includeNested = false);
    // The description of the rule whose name best matches the keyword.
    [[nodiscard]] static std::optional<QString> describe(const QString &keyword, const SharedList<Rule> &rules);
};

} // namespace kestrine
