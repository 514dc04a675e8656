/*
 * Count picker dialog and a QCoro coroutine that shows it and returns its answer. The dialog steps
 * a value by one within 0..max and ends with Save (the value), Reset (-1) or Cancel (none). The
 * coroutine builds the dialog through a plain helper, which wires the finished signal to copy the
 * answer into a shared optional. It then opens the dialog and awaits finished. The shared optional
 * outlives the self-deleting dialog, so the answer is still readable after it closes.
 */
#include "calculator/ui/mathhammer_count_dialog.h"

#include "calculator/ui/calculator_style.h"

#include "foundation/wait_for_signal.h"
#include "uikit/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace kestrine {

using calculator_style::css;

namespace {

// Waits end with the user; the limit only frees a wait whose dialog never answers.
constexpr std::chrono::hours kDialogWait{24 * 365};

QToolButton *stepButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setAutoRaise(true);
    // The disabled colour shows when a step would leave 0..max.
    button->setStyleSheet(QStringLiteral("QToolButton { font-size: 22px; color: %1; border: none; }"
                                         "QToolButton:disabled { color: %2; }")
                              .arg(css(AppColors::primaryText()), css(AppColors::secondaryTextWithOpacity30())));
    return button;
}

// Made outside the coroutine that awaits it: GCC 12 mishandles capturing lambdas in coroutine bodies.
MathhammerCountDialog *makeCountDialog(QWidget *context, int current, int normal, const QString &subtitle,
                                       const QString &title, int max, const std::shared_ptr<std::optional<int>> &answer)
{
    // Parented to the context's window so it sits over that window. A null context leaves it
    // without a parent.
    auto *dialog = new MathhammerCountDialog(current, normal, subtitle, title, max, context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Runs on every finish, including Escape or closing the window. Those call reject() directly,
    // so answer() stays none.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer] { *answer = dialog->answer(); });
    return dialog;
}

} // namespace

// _value starts at current without clamping. refresh() decides which steps are allowed.
MathhammerCountDialog::MathhammerCountDialog(int current, int normal, const QString &subtitle, const QString &title,
                                             int max, QWidget *parent)
    : QDialog(parent), _value(current), _max(max)
{
    setObjectName(QStringLiteral("countDialog"));
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    layout->addWidget(heading);
    auto *sub = new QLabel(subtitle, this);
    sub->setObjectName(QStringLiteral("countSubtitle"));
    sub->setTextFormat(Qt::PlainText);
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    sub->setStyleSheet(QStringLiteral("font-size: 14px; color: %1;").arg(css(AppColors::secondaryText())));
    layout->addWidget(sub);
    layout->addSpacing(12);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    _minus = stepButton(QStringLiteral("⊖"), QStringLiteral("countMinus"), this);
    _shown = new QLabel(this);
    _shown->setObjectName(QStringLiteral("countValue"));
    _shown->setAlignment(Qt::AlignCenter);
    _shown->setFixedWidth(56);
    _shown->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold;"));
    _plus = stepButton(QStringLiteral("⊕"), QStringLiteral("countPlus"), this);
    row->addWidget(_minus);
    row->addWidget(_shown);
    row->addWidget(_plus);
    row->addStretch(1);
    layout->addLayout(row);
    auto *normally = new QLabel(QStringLiteral("Normally ") + QString::number(normal), this);
    normally->setAlignment(Qt::AlignCenter);
    normally->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(css(AppColors::secondaryText())));
    layout->addWidget(normally);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const QString soft = QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 4px 10px; }")
                             .arg(css(AppColors::secondaryText()));
    auto *reset = new QPushButton(QStringLiteral("Reset"), this);
    reset->setObjectName(QStringLiteral("countReset"));
    reset->setStyleSheet(soft);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("countCancel"));
    cancel->setStyleSheet(soft);
    auto *save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("countSave"));
    save->setDefault(true);
    buttons->addWidget(reset);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    connect(_minus, &QToolButton::clicked, this, [this] { step(-1); });
    connect(_plus, &QToolButton::clicked, this, [this] { step(1); });
    // -1 is a real answer, so Reset ends through accept().
    connect(reset, &QPushButton::clicked, this, [this] { finishWith(-1); });
    connect(cancel, &QPushButton::clicked, this, [this] { finishWith(std::nullopt); });
    connect(save, &QPushButton::clicked, this, [this] { finishWith(_value); });
    refresh();
}

void MathhammerCountDialog::step(int delta)
{
    const int next = _value + delta;
    // The buttons are already disabled at the edges. This guard also refuses out-of-range steps
    // from any other caller.
    if (next < 0 || next > _max)
        return;
    _value = next;
    refresh();
}

void MathhammerCountDialog::refresh()
{
    _shown->setText(QString::number(_value));
    // Each button is enabled only if its result stays in 0..max. With max 99 and value 99, plus is
    // off and minus is on.
    _minus->setEnabled(_value - 1 >= 0 && _value - 1 <= _max);
    _plus->setEnabled(_value + 1 >= 0 && _value + 1 <= _max);
}

void MathhammerCountDialog::finishWith(std::optional<int> answer)
{
    _answer = answer;
    // Any held answer, including -1, accepts. None rejects.
    if (answer)
        accept();
    else
        reject();
}

QCoro::Task<std::optional<int>> showMathhammerCountDialog(QWidget *context, int current, int normal, QString subtitle,
                                                          QString title, int max)
{
    auto answer = std::make_shared<std::optional<int>>();
    // Held by QPointer because the dialog deletes itself once closed.
    QPointer<MathhammerCountDialog> dialog = makeCountDialog(context, current, normal, subtitle, title, max, answer);
    dialog->open();
    // Resumes when finished fires or the long limit passes. If finished never fires, the shared
    // answer keeps its initial none.
    co_await waitForSignal(dialog.data(), &QDialog::finished, kDialogWait);
    // Read from the shared optional, because the dialog may already be deleted.
    std::optional<int> result = *answer;
    co_return result;
}

} // namespace kestrine
