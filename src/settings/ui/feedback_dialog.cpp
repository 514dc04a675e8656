/*
 * Builds the feedback form and runs its send. Send calls submit, which rejects a blank message,
 * locks the form through setSubmitting and starts the static send coroutine in the background.
 * send holds the dialog only through a QPointer, so a dialog destroyed before the service answers
 * simply gets no result; otherwise finish unlocks the form, shows a message bar and closes the
 * dialog on success or when the service reports feedback as closed. showFeedbackDialog picks the
 * service, builds the dialog over the parent's window and opens it window-modally.
 */
#include "settings/ui/feedback_dialog.h"

#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/services.h"
#include "uikit/busy_spinner.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// How long the outcome message bar stays up after a send.
constexpr std::chrono::milliseconds kResultBarDuration{4000};

// Captions are plain text, so markup in them is shown as typed rather than interpreted.
QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// _spinner is created as a child of _send, so setSubmitting can centre it in the button's own
// coordinates; this relies on _send being declared, and so initialised, before _spinner.
FeedbackDialog::FeedbackDialog(FeedbackKind kind, std::shared_ptr<FeedbackService> service, QWidget *parent)
    : QDialog(parent)
    , _kind(kind)
    , _service(std::move(service))
    , _title(new QLineEdit(this))
    , _message(new QPlainTextEdit(this))
    , _cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , _send(new QPushButton(QStringLiteral("Send"), this))
    , _spinner(new BusySpinner(18, _send))
{
    setWindowTitle(feedbackFormTitle(kind));
    setMinimumWidth(480);
    auto *column = new QVBoxLayout(this);
    auto *heading = new QLabel(feedbackFormTitle(kind), this);
    heading->setProperty("role", QStringLiteral("heading"));
    column->addWidget(heading);

    column->addWidget(fieldLabel(QStringLiteral("Title"), this));
    _title->setPlaceholderText(QStringLiteral("Short summary"));
    // The line edit itself refuses characters past the service's subject limit.
    _title->setMaxLength(FeedbackService::kMaxSubject);
    // Return in the title moves focus to the message instead of sending.
    connect(_title, &QLineEdit::returnPressed, _message, qOverload<>(&QWidget::setFocus));
    column->addWidget(_title);

    column->addWidget(fieldLabel(QStringLiteral("Details"), this));
    _message->setPlaceholderText(feedbackMessageHint(kind));
    // Six text lines plus 16 px for frame and margins; with a line spacing of 17 px the box is 118
    // px high.
    _message->setFixedHeight(_message->fontMetrics().lineSpacing() * 6 + 16);
    // QPlainTextEdit has no length limit, so overflow is cut after each change; setPlainText fires
    // textChanged again, but the text then fits and the second pass does nothing.
    connect(_message, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = _message->toPlainText();
        if (text.size() > FeedbackService::kMaxBody)
            _message->setPlainText(text.left(FeedbackService::kMaxBody));
    });
    column->addWidget(_message);

    // _attachLogs exists only for bug reports; for other kinds it stays null and every use checks
    // it.
    if (kind == FeedbackKind::bug) {
        _attachLogs = new QCheckBox(QStringLiteral("Attach recent logs to help us debug"), this);
        _attachLogs->setChecked(true);
        column->addWidget(_attachLogs);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_cancel);
    _send->setProperty("role", QStringLiteral("primaryAction"));
    _send->setMinimumWidth(80);
    buttons->addWidget(_send);
    column->addLayout(buttons);
    // Hidden until a send starts.
    _spinner->hide();

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_send, &QPushButton::clicked, this, &FeedbackDialog::submit);
}

void FeedbackDialog::setSubmitting(bool submitting)
{
    _submitting = submitting;
    _title->setEnabled(!submitting);
    _message->setEnabled(!submitting);
    if (_attachLogs)
        _attachLogs->setEnabled(!submitting);
    _cancel->setEnabled(!submitting);
    _send->setEnabled(!submitting);
    // The label is cleared while sending so the spinner sits on an empty button.
    _send->setText(submitting ? QString() : QStringLiteral("Send"));
    // Centres the spinner in the button: an 80×30 button and an 18×18 spinner give (31, 6).
    _spinner->move((_send->width() - _spinner->width()) / 2, (_send->height() - _spinner->height()) / 2);
    _spinner->setVisible(submitting);
}

void FeedbackDialog::submit()
{
    // A second call while a send is in flight is ignored.
    if (_submitting)
        return;
    const QString message = _message->toPlainText();
    // A message of only whitespace is refused with an error snackbar; the form stays editable.
    if (message.trimmed().isEmpty()) {
        AppSnackbar::error(QStringLiteral("Empty"), QStringLiteral("Please enter your feedback first."));
        return;
    }
    setSubmitting(true);
    // Without the box (non-bug kinds) logs go along; only a bug report with the box unticked sends
    // false.
    const bool attachLogs = !_attachLogs || _attachLogs->isChecked();
    // All inputs are copied into the coroutine's parameters, so it never reads the widgets after
    // suspending; this becomes a QPointer that nulls if the dialog is deleted.
    startInBackground(send(this, _service, attachLogs, message, _kind, _title->text()), QStringLiteral("Feedback"));
}

QCoro::Task<> FeedbackDialog::send(QPointer<FeedbackDialog> dialog, std::shared_ptr<FeedbackService> service,
                                   bool attachLogs, QString message, FeedbackKind kind, QString title)
{
    // The shared_ptr parameter keeps the service reachable for the whole await even if the dialog
    // is gone.
    QCoro::Task<FeedbackSubmitResult> sending = service->submitFeedback(attachLogs, message, kind, title);
    const FeedbackSubmitResult result = co_await std::move(sending);
    // The dialog may have been deleted while waiting, for example by WA_DeleteOnClose; then the
    // result is dropped.
    if (dialog)
        dialog->finish(result);
}

void FeedbackDialog::finish(const FeedbackSubmitResult &result)
{
    setSubmitting(false);
    MessageBar bar;
    bar.style = result.success ? MessageBar::Style::Normal : MessageBar::Style::Error;
    bar.title = result.success ? QStringLiteral("Thank you") : QStringLiteral("Feedback");
    bar.message = result.message;
    bar.duration = kResultBarDuration;
    AppSnackbar::present(bar);
    // A failure keeps the dialog open with the typed text unless the service says feedback is
    // closed.
    if (result.success || result.feedbackClosed)
        accept();
}

FeedbackDialog *showFeedbackDialog(FeedbackKind kind, QWidget *parent)
{
    std::shared_ptr<FeedbackService> service;
    // Aliasing constructor with an empty owner: the pointer refers to the registered service
    // without owning it, so the dialog never deletes it and it must stay registered while the
    // dialog lives.
    if (Services::has<FeedbackService>())
        service = std::shared_ptr<FeedbackService>(std::shared_ptr<void>(), &Services::find<FeedbackService>());
    else
        service = FeedbackService::fromEnvironment();
    // Parented to the top-level window; with no parent the dialog is a top-level window itself.
    auto *dialog = new FeedbackDialog(kind, std::move(service), parent ? parent->window() : nullptr);
    // The dialog deletes itself when closed, so the returned pointer must not be kept past that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace kestrine
