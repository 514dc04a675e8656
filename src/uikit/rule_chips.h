#pragma once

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
};

} // namespace kestrine
