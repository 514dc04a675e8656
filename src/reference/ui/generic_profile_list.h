#pragma once

#include "gamedata/handles.h"
#include "gamedata/profile.h"
#include "gamedata/selection.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestrine {

// The icon shown in place of a characteristic's name, or null for one without an icon.
using StatIconFor = std::function<QWidget *(const QString &name)>;
// Wraps a cell or a keyword chip in an explanation of the term; the value is none for chips.
using TermTipFor = std::function<QWidget *(const QString &term, const std::optional<QString> &value, QWidget *child)>;

// Short characteristics as cells in rows; the columns follow the width (profileGridColumns). It
// is an icon grid, icons above the values, when every characteristic has an icon.
class ProfileCellGrid final : public QWidget
{
    Q_OBJECT

public:
    ProfileCellGrid(const std::vector<Characteristic> &cells, std::function<void(const QString &)> onTermTap,
                    QWidget *parent = nullptr, const StatIconFor &statIconFor = {}, const TermTipFor &termTipFor = {});

    [[nodiscard]] int columns() const { return _columns; }
    [[nodiscard]] bool hasIcons() const { return _icons; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> _cells;
    int _columns = 1;
    bool _icons = false;
};

// Profiles of any game shown alike: each profile's short characteristics as a cell grid, its
// keywords as chips (or one line without a tap handler), its long characteristics as text.
class GenericProfileList final : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        // This very profile is shown without its heading.
        const Profile *untitledProfile = nullptr;
        std::function<void(const QString &keyword)> onKeywordTap;
        std::function<void(const QString &term)> onTermTap;
        // Text appended to a profile's heading.
        std::function<QString(const Profile &)> nameSuffix;
        StatIconFor statIconFor;
        TermTipFor termTipFor;
    };

    GenericProfileList(const ProfileList &profiles, Options options, QWidget *parent = nullptr);
};

} // namespace kestrine
