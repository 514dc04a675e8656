#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrine {

// The "/about" screen: the application and its community, the companion game, the installed
// version with a manual update check, patch notes, the feedback forms and the log tools.
class AboutScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit AboutScreen(QWidget *parent = nullptr);

    [[nodiscard]] QString versionText() const;
    [[nodiscard]] QPushButton *button(const QString &text) const;

    static constexpr int kReadableWidth = 760;
    static constexpr int kButtonMaxWidth = 400;

private:
    void checkForUpdates();
    void exportLogs();
    void clearLogs();

    QLabel *_version;
};

} // namespace kestrine
