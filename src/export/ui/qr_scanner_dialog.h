#pragma once

#include <QDialog>
#include <QImage>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace kestrine {

// Video frames for the scanner. The camera source feeds the frames of the system camera; tests
// feed pictures of real codes.
class QrFrameSource : public QObject
{
    Q_OBJECT
public:
    virtual void start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void frameReady(const QImage &frame);
    // The camera could not start; the text to show.
    void unavailable(const QString &message);
};

// The source of a machine without a camera module: it never starts.
class NoCameraSource final : public QrFrameSource
{
    Q_OBJECT
public:
    void start() override;
    void stop() override {}
};

// Black dialog with the camera view, a close button and "Point camera at QR code"; closes on the
// first code found in a frame.
class QrScannerDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit QrScannerDialog(std::shared_ptr<QrFrameSource> source, QWidget *parent = nullptr);
    ~QrScannerDialog() override;

    [[nodiscard]] const std::optional<QString> &scanned() const { return _scanned; }

private:
    void takeFrame(const QImage &frame);

    std::shared_ptr<QrFrameSource> _source;
    QLabel *_view = nullptr;
    std::optional<QString> _scanned;
};

// Makes the frame source of one scan; the default one has no camera.
using QrFrameSourceFactory = std::function<std::shared_ptr<QrFrameSource>()>;

// The text of the first QR code seen, or none when the dialog was closed without one. Never
// throws.
QCoro::Task<std::optional<QString>> showQrScanner(QrFrameSourceFactory makeSource = {});

} // namespace kestrine
