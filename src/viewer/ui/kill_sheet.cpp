/*
 * A modal, frameless bottom sheet that lists a "Kill <name>" button for each member, then a
 * divider and a bold "Kill all" button. A click closes the sheet and runs the matching callback
 * afterwards, queued on the parent. When shown, the sheet places itself at the foot of the window
 * using its preferred height.
 */
#include "viewer/ui/kill_sheet.h"

#include "viewer/ui/viewer_style.h"

#include "uikit/app_colors.h"
#include "uikit/bottom_sheet.h"

#include <QFrame>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrine {

using viewer::css;

namespace {

QPushButton *sheetRow(const QString &text, bool bold, QWidget *parent)
{
    auto *row = new QPushButton(u"⊘  "_s + text, parent);
    row->setFlat(true);
    row->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; padding: 10px; font-size: 14px; font-weight: %2; }")
                           .arg(css(AppColors::primaryText()), bold ? u"bold"_s : u"normal"_s));
    return row;
}

} // namespace

KillSheet::KillSheet(const SelectionList &members, std::function<void(const SelectionPtr &)> killOne,
                     std::function<void()> killAll, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(u"killSheet"_s);
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("QDialog#killSheet { background: %1; border-top-left-radius: 12px; border-top-right-radius: 12px; }")
                      .arg(css(AppColors::cardBackground())));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(viewer::plainLabel(u"Kill which unit?"_s, AppColors::primaryText(), 16, true, this));
    // The sheet closes first; the action runs once the click has returned.
    const auto closeThen = [this](std::function<void()> action) {
        accept();
        QTimer::singleShot(0, this->parent(), std::move(action));
    };
    for (const SelectionPtr &member : members) {
        QPushButton *row = sheetRow(u"Kill "_s + member->name, false, this);
        row->setObjectName(u"killRow"_s);
        // The member pointer is captured by value, so the selection stays alive as long as the
        // connection does.
        connect(row, &QPushButton::clicked, this, [closeThen, killOne, member] { closeThen([killOne, member] { killOne(member); }); });
        layout->addWidget(row);
    }
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    QPushButton *all = sheetRow(u"Kill all"_s, true, this);
    all->setObjectName(u"killAllRow"_s);
    connect(all, &QPushButton::clicked, this, [closeThen, killAll] { closeThen(killAll); });
    layout->addWidget(all);
}

void KillSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The base show event runs first; the placement then uses the laid-out size hint.
    placeAtWindowFoot(*this, parentWidget(), sizeHint().height(), 720);
}

} // namespace kestrine
