/*
 * Builds a modal, frameless sheet asking to confirm one stratagem use. It shows the name, the cost
 * against the side's command points, a warning when the points are too few, and Confirm or Cancel.
 * Confirm accepts the dialog and then queues onConfirm, so the callback runs after the sheet has
 * closed. showEvent sizes and places the sheet at the foot of the parent's window.
 */
#include "viewer/ui/stratagem_use_sheet.h"

#include "viewer/ui/viewer_style.h"

#include "uikit/app_colors.h"
#include "uikit/bottom_sheet.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrine {

using viewer::css;
using viewer::plainLabel;

StratagemUseSheet::StratagemUseSheet(const QString &name, int cost, int available, bool isOpponent,
                                     std::function<void()> onConfirm, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(u"stratagemUseSheet"_s);
    setModal(true);
    // The sheet deletes itself when closed, so callers create it with new and never free it.
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("QDialog#stratagemUseSheet { background: %1; border-top-left-radius: 16px; border-top-right-radius: 16px; }")
                      .arg(css(AppColors::modalBackground())));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(8);
    QLabel *title = plainLabel(u"Use stratagem"_s, AppColors::primaryText(), 17, true, this);
    layout->addWidget(title);
    layout->addWidget(plainLabel(name, AppColors::primaryText(), 15, false, this));
    QLabel *line = plainLabel(costLine(cost, available, isOpponent), AppColors::secondaryText(), 13, false, this);
    line->setObjectName(u"costLine"_s);
    layout->addWidget(line);
    // Too few points still allow logging. For example, a cost of 2 with 1 available adds "Not
    // enough CP" and labels the button "Log anyway", while 2 against 2 keeps "Confirm".
    const bool short_ = available < cost;
    if (short_) {
        QLabel *warning = plainLabel(u"Not enough CP"_s, QColor(u"#FF9800"_s), 13, false, this);
        warning->setObjectName(u"notEnoughCp"_s);
        layout->addWidget(warning);
    }
    auto *confirm = new QPushButton(short_ ? u"Log anyway"_s : u"Confirm"_s, this);
    confirm->setObjectName(u"confirmUse"_s);
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; font-size: 15px; font-weight: 600; padding: 10px; border-radius: 8px; }")
                               .arg(css(AppColors::primaryAction()), css(AppColors::onPrimaryAction())));
    connect(confirm, &QPushButton::clicked, this, [this, onConfirm = std::move(onConfirm)] {
        accept();
        // onConfirm is queued on the parent with a zero-delay timer instead of being called here.
        // It runs on a later turn of the event loop, tied to the parent's lifetime rather than to
        // the sheet's.
        QTimer::singleShot(0, this->parent(), onConfirm);
    });
    layout->addWidget(confirm);
    auto *cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setObjectName(u"cancelUse"_s);
    cancel->setFlat(true);
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 14px; padding: 6px; }")
                              .arg(css(AppColors::secondaryText())));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(cancel);
}

QString StratagemUseSheet::costLine(int cost, int available, bool isOpponent)
{
    // For example, (1, 3, false) gives "1 CP   (you have 3 CP)".
    return QString::number(cost) + (isOpponent ? u" CP   (opponent has "_s : u" CP   (you have "_s)
           + QString::number(available) + u" CP)"_s;
}

void StratagemUseSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The wrapped lines need the height of the width the sheet gets at the window's foot.
    const QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
    // The width is the host window's width capped at 720. A 1000 px window gives 720, and a 400 px
    // window gives 400. Without a host, the size hint's width is used.
    const int width = host ? std::min(host->width(), 720) : sizeHint().width();
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : sizeHint().height();
    // The height never drops below the size hint. The same 720 cap is also passed to
    // placeAtWindowFoot, so the two values should change together.
    placeAtWindowFoot(*this, parentWidget(), std::max(height, sizeHint().height()), 720);
}

} // namespace kestrine
