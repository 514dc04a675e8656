#pragma once

#include <QObject>

namespace kestrine {

// Announces palette switches to the views that must rebuild.
class ThemeNotifier final : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void themeChanged();

private:
    friend class AppColors;
    void announce() { Q_EMIT themeChanged(); }
};

} // namespace kestrine
