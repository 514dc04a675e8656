#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

namespace kestrine {

// The grid of theme swatches: the eight standard themes and the Quorvane faction themes. A tap
// hands the swatch's key to the change handler; the selected swatch has a bold border.
class ThemeSelector final : public QWidget
{
    Q_OBJECT
public:
    ThemeSelector(QString currentTheme, std::function<void(const QString &)> onThemeSelected,
                  QWidget *parent = nullptr);

    // The three swatch colours of a standard theme; unknown keys get those of "standard_dark".
    [[nodiscard]] static QList<QColor> themeColors(const QString &key);
    static constexpr int kSwatchWidth = 80;

private:
    QWidget *buildSwatch(const QString &key, const QString &name, const QList<QColor> &colors);

    QString _current;
    std::function<void(const QString &)> _onSelected;
};

} // namespace kestrine
