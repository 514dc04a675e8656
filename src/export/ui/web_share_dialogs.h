#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>

namespace kestrine {

// A dialog with a title, a text and one "OK" button; returns at once.
void showNoticeDialog(const QString &title, const QString &text);

// "Generating shareable link..." with the list's name; a tap outside does not close it.
class ShareLoadingDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ShareLoadingDialog(const QString &displayName, QWidget *parent = nullptr);
};

// The share link with its QR code, a copy button and the actions "Share" and "Close".
class ShareLinkDialog final : public QDialog
{
    Q_OBJECT
public:
    ShareLinkDialog(const QString &displayName, const QString &link, const QByteArray &png,
                    std::function<void()> share, std::function<void()> close, QWidget *parent = nullptr);
};

} // namespace kestrine
