#pragma once

#include "uikit/keyword_description.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace kestrine {

// A rule as the chips show it.
struct RuleText
{
    QString name;
    QString description;
};

// A keyword of a characteristic and the text its chip shows (marked when a modifier changed it).
struct KeywordLabel
{
    QString keyword;
    QString label;
};

// Chip rows: rules as outlined chips, keywords as filled chips; a click opens the rule dialog.
class RuleChips final
{
public:
    RuleChips() = delete;

    // None for an empty list; otherwise the rules' names in a wrapping row.
    [[nodiscard]] static QWidget *buildRules(QWidget *context, const QList<RuleText> &rules);
    // A keyword chip: the label on the chip fill; a click shows the description that
    // describe(keyword) gives, under the keyword.
    [[nodiscard]] static QWidget *buildKeywordChip(QWidget *context, const QString &keyword,
                                                   const QString &label,
                                                   std::function<QString(const QString &)> describe);
    // None without keywords; otherwise one keyword chip per keyword in a wrapping row, each
    // showing the description getKeywordDescription finds for the profile of the selection.
    [[nodiscard]] static QWidget *buildKeywordChips(QWidget *context,
                                                    const QList<KeywordLabel> &keywords,
                                                    SelectionPtr selection, ProfilePtr profile,
                                                    SharedList<Rule> sharedRules,
                                                    KeywordDescriber describe);
    // None when both are empty; otherwise the shared keywords' chips, then per group its label
    // over its chips. A chip tap runs onTap with the keyword.
    [[nodiscard]] static QWidget *buildGroupedKeywordChips(QWidget *context, const QStringList &shared,
                                                           const QList<std::pair<QString, QStringList>> &groups,
                                                           std::function<void(const QString &)> onTap);
};

} // namespace kestrine
