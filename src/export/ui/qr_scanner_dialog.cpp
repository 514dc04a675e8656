/*
 * Shows a camera preview dialog that decodes each frame until one yields non-empty text.
 * showQrScanner builds the frame source (NoCameraSource when no factory is given), opens the
 * dialog, starts the source and awaits the dialog's finished signal. The source's frameReady feeds
 * takeFrame, and its unavailable message replaces the view's contents. The first decoded text is
 * stored and accepts the dialog, and the destructor stops the source.
 */
#include "export/ui/qr_scanner_dialog.h"
#include "uikit/dialog_parent.h"

#include "export/qr_decode.h"
#include "export/ui/web_share_dialogs.h"

#include "foundation/app_snackbar.h"
#include "foundation/logging_service.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace kestrine {

void NoCameraSource::start()
{
    // Emitted synchronously from start(), so the message reaches the view before showQrScanner
    // checks whether the dialog is visible.
    Q_EMIT unavailable(QStringLiteral("Camera unavailable (NoCamera). Close this dialog and try again."));
}

QrScannerDialog::QrScannerDialog(std::shared_ptr<QrFrameSource> source, QWidget *parent)
    : QDialog(parent)
    , _source(std::move(source))
{
    setObjectName(QStringLiteral("qrScannerDialog"));
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog#qrScannerDialog { background: black; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeScanner"));
    close->setText(QStringLiteral("✕"));
    close->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: 18px;"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignRight);
    _view = new QLabel(this);
    _view->setObjectName(QStringLiteral("cameraView"));
    _view->setTextFormat(Qt::PlainText);
    _view->setWordWrap(true);
    _view->setAlignment(Qt::AlignCenter);
    _view->setMinimumHeight(400);
    _view->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(_view, 1);
    auto *hint = new QLabel(QStringLiteral("Point camera at QR code"), this);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 160); padding: 10px;"));
    layout->addWidget(hint);
    connect(_source.get(), &QrFrameSource::frameReady, this, &QrScannerDialog::takeFrame);
    // An unavailable source shows its message in the camera view as text, replacing any frame
    // shown there.
    connect(_source.get(), &QrFrameSource::unavailable, _view, &QLabel::setText);
    resize(420, 480);
}

QrScannerDialog::~QrScannerDialog()
{
    try {
        // Errors from stopping are logged and not rethrown, since a destructor must not throw.
        _source->stop();
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("Error disposing QR scanner: ") + QString::fromUtf8(error.what()));
    }
}

void QrScannerDialog::takeFrame(const QImage &frame)
{
    // Frames that arrive after a result are ignored, so accept runs only once.
    if (_scanned)
        return;
    // Each frame is shown before decoding, so the preview updates even when no code is found.
    _view->setPixmap(QPixmap::fromImage(frame).scaled(_view->size(), Qt::KeepAspectRatio));
    const std::optional<QString> text = decodeQrImage(frame);
    if (!text || text->isEmpty())
        return;
    _scanned = text;
    LoggingService::info(QStringLiteral("QR code detected: ") + text->left(50));
    accept();
}

QCoro::Task<std::optional<QString>> showQrScanner(QrFrameSourceFactory makeSource)
{
    std::optional<QString> scanned;
    try {
        // Without a factory there is no camera: the dialog shows the unavailable message and waits
        // for the user to close it.
        std::shared_ptr<QrFrameSource> source = makeSource ? makeSource() : std::make_shared<NoCameraSource>();
        QPointer<QrScannerDialog> dialog = new QrScannerDialog(source, dialogParentWindow());
        dialog->open();
        source->start();
        // Skips the wait when the dialog has already closed, for example when start() delivered a
        // decodable frame synchronously; awaiting then would never see finished.
        if (dialog->isVisible())
            co_await qCoro(dialog.data(), &QDialog::finished);
        // The QPointer turns null if the dialog was deleted while waiting, and then no result is
        // read.
        if (dialog) {
            scanned = dialog->scanned();
            dialog->deleteLater();
        }
    } catch (const std::exception &error) {
        // Errors from the factory, the dialog or start() end here with a fixed camera error
        // notice, and the result stays empty.
        LoggingService::error(QStringLiteral("QR scanner error: ") + QString::fromUtf8(error.what()));
        MessageBar bar;
        bar.style = MessageBar::Style::Error;
        bar.title = QStringLiteral("Camera Error");
        bar.message = QStringLiteral("Failed to start camera. Please check camera permissions and try again.");
        bar.duration = std::chrono::seconds(3);
        AppSnackbar::present(bar);
    }
    co_return scanned;
}

} // namespace kestrine
