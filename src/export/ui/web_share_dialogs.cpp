/*
 * Builds the share-related dialogs: a one-button notice, a modal spinner shown while a link is
 * generated, and a dialog presenting the finished link with its QR image. Each one lays out
 * plain-text labels from plainLabel in a vertical layout, sets its width, and lets the height
 * follow the size hint. The notice dialog deletes itself on close and opens without blocking. The
 * two share dialogs are ordinary QDialog subclasses whose lifetime belongs to the caller. The link
 * dialog hands its Share and Close actions back to the caller through the callbacks it is given.
 */
#include "export/ui/web_share_dialogs.h"
#include "uikit/dialog_parent.h"

#include "foundation/app_snackbar.h"
#include "uikit/app_colors.h"
#include "uikit/busy_spinner.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Plain-text format keeps any markup characters in titles or list names from being read as rich
// text.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Keeps the start of a long link visible, with an ellipsis at its end.
class ElidedLine final : public QLabel
{
public:
    // The full text is kept in _full because the shown text is replaced by an elided copy on every
    // resize.
    ElidedLine(QString text, QWidget *parent)
        : QLabel(parent)
        , _full(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(40);
        // With an Ignored horizontal policy the layout does not ask for the full link width, so
        // the row can shrink and the text gets cut instead.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(_full);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Elides against the new width each time, so widening the dialog reveals more of the link.
        setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
    }

private:
    QString _full;
};

} // namespace

void showNoticeDialog(const QString &title, const QString &text)
{
    // Parented to the current dialog parent window; WA_DeleteOnClose frees the dialog once it is
    // dismissed, so no caller holds it.
    auto *dialog = new QDialog(dialogParentWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("exportNotice"));
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    auto *heading = plainLabel(title, dialog);
    heading->setObjectName(QStringLiteral("noticeTitle"));
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    layout->addWidget(heading);
    auto *body = plainLabel(text, dialog);
    body->setObjectName(QStringLiteral("noticeText"));
    layout->addWidget(body);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // Width is fixed at 360 and height comes from the size hint, so wrapped body text sets the
    // dialog's height.
    dialog->resize(360, dialog->sizeHint().height());
    // open() shows the dialog window-modally and returns at once, so the caller never waits for
    // OK.
    dialog->open();
}

ShareLoadingDialog::ShareLoadingDialog(const QString &displayName, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("shareLoadingDialog"));
    setModal(true);
    // Removing the close button, together with modality, leaves the caller to hide or delete this
    // dialog when the link is ready.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    auto *spinner = new BusySpinner(36, this);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *title = plainLabel(QStringLiteral("Generating shareable link..."), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *detail = plainLabel(QStringLiteral("Preparing army list: ") + displayName, this);
    detail->setObjectName(QStringLiteral("shareLoadingDetail"));
    detail->setAlignment(Qt::AlignCenter);
    detail->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(AppColors::secondaryText().name()));
    layout->addWidget(detail);
    resize(320, sizeHint().height());
}

ShareLinkDialog::ShareLinkDialog(const QString &displayName, const QString &link, const QByteArray &png,
                                 std::function<void()> share, std::function<void()> close, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("shareLinkDialog"));
    setWindowTitle(QStringLiteral("Share ") + displayName);
    auto *layout = new QVBoxLayout(this);
    auto *title = plainLabel(QStringLiteral("Share ") + displayName, this);
    title->setObjectName(QStringLiteral("shareTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    layout->addWidget(title);
    auto *qr = new QLabel(this);
    qr->setObjectName(QStringLiteral("shareQr"));
    QPixmap pixmap;
    // If the bytes are not a valid PNG the pixmap stays null and the 220×220 area is left blank.
    pixmap.loadFromData(png, "PNG");
    qr->setPixmap(pixmap.scaled(220, 220, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    qr->setFixedSize(220, 220);
    layout->addWidget(qr, 0, Qt::AlignHCenter);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("shareLinkRow"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 4, 4, 4);
    auto *line = new ElidedLine(link, frame);
    line->setObjectName(QStringLiteral("shareLink"));
    row->addWidget(line, 1);
    auto *copy = new QToolButton(frame);
    copy->setObjectName(QStringLiteral("copyLink"));
    copy->setText(QStringLiteral("Copy"));
    copy->setToolTip(QStringLiteral("Copy link"));
    // The link is captured by value, so the clipboard copy does not depend on the caller's string
    // living on.
    connect(copy, &QToolButton::clicked, this, [link] {
        QApplication::clipboard()->setText(link);
        AppSnackbar::show(QStringLiteral("Copied"), QStringLiteral("Link copied to clipboard"));
    });
    row->addWidget(copy);
    layout->addWidget(frame);

    auto *note = plainLabel(QStringLiteral("Link and QR code will expire in 90 days"), this);
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(AppColors::secondaryText().name()));
    layout->addWidget(note);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *shareButton = buttons->addButton(QStringLiteral("Share"), QDialogButtonBox::ActionRole);
    shareButton->setObjectName(QStringLiteral("shareButton"));
    QPushButton *closeButton = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // Share only runs the callback and leaves the dialog open.
    connect(shareButton, &QPushButton::clicked, this, [share] { share(); });
    // Close runs the caller's callback before accept(). Escape or the title-bar close button calls
    // reject() and skips the callback.
    connect(closeButton, &QPushButton::clicked, this, [this, close] {
        close();
        accept();
    });
    layout->addWidget(buttons);
    resize(360, sizeHint().height());
}

} // namespace kestrine
