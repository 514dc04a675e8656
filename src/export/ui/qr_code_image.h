#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace kestrine {

// A square view of a text's QR code at a side length; the same text is not rendered again, and
// the box stays empty when rendering fails.
class QrCodeImage final : public QWidget
{
    Q_OBJECT
public:
    QrCodeImage(QString text, int side, QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] const QString &text() const { return _text; }
    // How many times a code was rendered.
    [[nodiscard]] int renderCount() const { return _renders; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();

    QString _text;
    int _side;
    QPixmap _pixmap;
    int _renders = 0;
};

} // namespace kestrine
