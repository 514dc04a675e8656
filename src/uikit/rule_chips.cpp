/*
 * Builds rows of clickable chip buttons in a FlowLayout, so the chips wrap to new lines. Rule
 * chips and keyword chips open the rule dialog with a description. Grouped keyword chips instead
 * pass the tapped keyword to a callback. The builders return null when there is nothing to show,
 * and every widget is parented to the given context or row, so Qt deletes it with that parent.
 */
#include "uikit/rule_chips.h"

#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"
#include "uikit/rule_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

QPushButton *chip(const QString &label, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    // The object name tells chip kinds apart, for example for style sheet selectors.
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
        // The button is the connection's context, so the connection ends with the button. The rule
        // is captured by value, so the chip keeps its text after the list is gone.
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
                         // The description is computed only on click; with no describer, the
                         // dialog gets an empty description.
                         UIUtils::showRuleDialog(button, describe ? describe(keyword) : QString(),
                                                 keyword);
                     });
    return button;
}

QWidget *RuleChips::buildKeywordChips(QWidget *context, const QList<KeywordLabel> &keywords,
                                      SelectionPtr selection, ProfilePtr profile,
                                      SharedList<Rule> sharedRules, KeywordDescriber describe)
{
    // The description lookup dereferences the selection and profile, so a null one yields no row.
    if (keywords.isEmpty() || !selection || !profile)
        return nullptr;
    auto *row = new QWidget(context);
    auto *flow = new FlowLayout(row, 4);
    // One describer is built here and copied into every chip. Each click looks the keyword up
    // again, using the selection, profile and shared rules captured here.
    const auto describeKeyword = [selection, profile, sharedRules = std::move(sharedRules),
                                  describe = std::move(describe)](const QString &keyword) {
        return getKeywordDescription(keyword, *selection, *profile, sharedRules, describe);
    };
    for (const KeywordLabel &keyword : keywords)
        flow->addWidget(buildKeywordChip(row, keyword.keyword, keyword.label, describeKeyword));
    return row;
}

QWidget *RuleChips::buildGroupedKeywordChips(QWidget *context, const QStringList &shared,
                                             const QList<std::pair<QString, QStringList>> &groups,
                                             std::function<void(const QString &)> onTap)
{
    // Null only when both are empty; groups with empty keyword lists still produce a heading.
    if (shared.isEmpty() && groups.isEmpty())
        return nullptr;
    auto *box = new QWidget(context);
    box->setObjectName(QStringLiteral("groupedKeywords"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Captures by reference and runs only inside this function, while box and column exist. Each
    // call adds one wrapping row to the column, even for an empty list.
    const auto chipRow = [&](const QStringList &keywords) {
        auto *row = new QWidget(box);
        auto *flow = new FlowLayout(row, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString &keyword : keywords) {
            auto *button = chip(keyword, "keywordChip", row);
            QObject::connect(button, &QPushButton::clicked, button, [onTap, keyword] {
                if (onTap)
                    onTap(keyword);
            });
            flow->addWidget(button);
        }
        column->addWidget(row);
    };
    // Shared keywords come first and have no heading; each group then adds a bold heading followed
    // by its own chip row.
    if (!shared.isEmpty())
        chipRow(shared);
    for (const auto &[label, keywords] : groups) {
        auto *heading = new QLabel(label, box);
        heading->setObjectName(QStringLiteral("keywordGroupLabel"));
        // Group labels are shown as plain text and never read as rich text.
        heading->setTextFormat(Qt::PlainText);
        QFont font = heading->font();
        font.setBold(true);
        heading->setFont(font);
        QPalette palette = heading->palette();
        // The heading colour comes from AppColors and is applied through the label's palette.
        palette.setColor(QPalette::WindowText, AppColors::primaryText());
        heading->setPalette(palette);
        column->addWidget(heading);
        chipRow(keywords);
    }
    return box;
}

} // namespace kestrine
