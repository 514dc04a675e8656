#pragma once

#include "settings/feedback_service.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kestrine {

class BusySpinner;

// The feedback form: a title, the message and, for a bug report, whether recent logs go along.
// A failed send keeps the dialog open with the text; a sent one, or a service that is closed,
// closes it. Either way a message bar tells the outcome.
class FeedbackDialog final : public QDialog
{
    Q_OBJECT
public:
    FeedbackDialog(FeedbackKind kind, std::shared_ptr<FeedbackService> service, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *titleField() const { return _title; }
    [[nodiscard]] QPlainTextEdit *messageField() const { return _message; }
    [[nodiscard]] QCheckBox *attachLogsBox() const { return _attachLogs; }
    [[nodiscard]] QPushButton *sendButton() const { return _send; }
    [[nodiscard]] bool isSubmitting() const { return _submitting; }

    void submit();

private:
    void setSubmitting(bool submitting);
    static QCoro::Task<> send(QPointer<FeedbackDialog> dialog, std::shared_ptr<FeedbackService> service,
                              bool attachLogs, QString message, FeedbackKind kind, QString title);
    void finish(const FeedbackSubmitResult &result);

    FeedbackKind _kind;
    std::shared_ptr<FeedbackService> _service;
    QLineEdit *_title;
    QPlainTextEdit *_message;
    QCheckBox *_attachLogs = nullptr;
    QPushButton *_cancel;
    QPushButton *_send;
    BusySpinner *_spinner;
    bool _submitting = false;
};

// Opens the feedback form over parent's window with the registered feedback service (the one of
// the ".env" configuration when none is registered) and gives it back.
FeedbackDialog *showFeedbackDialog(FeedbackKind kind, QWidget *parent);

} // namespace kestrine
