#pragma once

#include "foundation/platform_service.h"

#include <QPointer>

class QWidget;

namespace kestrine {

// The desktop side of sharing: the "Share Content" dialog, the save-as dialog and the clipboard.
class WidgetPlatformDialogs final : public PlatformDialogs
{
public:
    // Dialogs open over parent (the main window) while it lives.
    explicit WidgetPlatformDialogs(QWidget *parent = nullptr);

    void showShareText(const QString &text) override;
    QCoro::Task<std::optional<QString>> askSaveFileName(QString suggestedName, QString groupLabel,
                                                        QStringList extensions) override;
    void setClipboardText(const QString &text) override;

    void setParent(QWidget *parent) { _parent = parent; }

private:
    QPointer<QWidget> _parent;
};

} // namespace kestrine
