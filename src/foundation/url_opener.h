#pragma once

#include <QString>
#include <QUrl>

namespace kestrine {

// Opening addresses in the browser and the clipboard fallback; the application registers the
// desktop's, tests record the calls.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    [[nodiscard]] virtual bool canOpen(const QUrl &url) = 0;
    // As an external application (the browser); false when that failed.
    virtual bool openExternal(const QUrl &url) = 0;
    // The platform's default way; false when that failed.
    virtual bool openDefault(const QUrl &url) = 0;
    // Throws when the clipboard cannot be written.
    virtual void copyToClipboard(const QString &text) = 0;
};

} // namespace kestrine
