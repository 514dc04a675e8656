#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrine::test {

// Headless Chromium run as a child process while the calling thread's event loop keeps serving.
// Outside names never resolve, so a page cannot reach beyond the loopback interface.
class HeadlessChromium final
{
public:
    // Null when no Chromium is installed.
    [[nodiscard]] static std::optional<HeadlessChromium> find();

    // The page's DOM after the page has run for budgetMs of virtual time.
    [[nodiscard]] QString dumpDom(const QString &url, int budgetMs = 3000) const;
    // Saves a PNG of the page at the given window size; false when Chromium wrote none.
    bool screenshot(const QString &url, const QString &path, int width, int height,
                    int budgetMs = 3000) const;

private:
    explicit HeadlessChromium(QString program)
        : _program(std::move(program))
    {
    }
    [[nodiscard]] QByteArray run(const QStringList &arguments) const;

    QString _program;
};

} // namespace kestrine::test
