#include "uikit/rule_chips.h"

#include "uikit/flow_layout.h"
#include "uikit/rule_dialog.h"

#include <QPushButton>

namespace kestrine {

namespace {

QPushButton *chip(const QString &label, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

QWidget *RuleChips::buildRules(QWidget *context, const QList<RuleText> &rules)
{
    if (rules.isEmpty())
        return nullptr;
    auto *row = new QWidget(context);
    auto *flow = new FlowLayout(row, 4);
    for (const RuleText &rule : rules) {
        auto *button = chip(rule.name, "ruleChip", row);
        QObject::connect(button, &QPushButton::clicked, button, [button, rule] {
            UIUtils::showRuleDialog(button, rule.description, rule.name);
        });
        flow->addWidget(button);
    }
    return row;
}

QWidget *RuleChips::buildKeywordChip(QWidget *context, const QString &keyword,
                                     const QString &label,
                                     std::function<QString(const QString &)> describe)
{
    auto *button = chip(label, "keywordChip", context);
    QObject::connect(button, &QPushButton::clicked, button,
                     [button, keyword, describe = std::move(describe)] {
                         UIUtils::showRuleDialog(button, describe ? describe(keyword) : QString(),
                                                 keyword);
                     });
    return button;
}

QWidget *RuleChips::buildKeywordChips(QWidget *context, const QList<KeywordLabel> &keywords,
                                      SelectionPtr selection, ProfilePtr profile,
                                      SharedList<Rule> sharedRules, KeywordDescriber describe)
{
    if (keywords.isEmpty() || !selection || !profile)
        return nullptr;
    auto *row = new QWidget(context);
    auto *flow = new FlowLayout(row, 4);
    const auto describeKeyword = [selection, profile, sharedRules = std::move(sharedRules),
                                  describe = std::move(describe)](const QString &keyword) {
        return getKeywordDescription(keyword, *selection, *profile, sharedRules, describe);
    };
    for (const KeywordLabel &keyword : keywords)
        flow->addWidget(buildKeywordChip(row, keyword.keyword, keyword.label, describeKeyword));
    return row;
}

} // namespace kestrine
