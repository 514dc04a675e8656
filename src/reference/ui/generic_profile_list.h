#pragma once

#include "gamedata/handles.h"
#include "gamedata/profile.h"
#include "gamedata/selection.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace kestrine {

// Short characteristics as cells in rows; the columns follow the width (profileGridColumns).
class ProfileCellGrid final : public QWidget
{
    Q_OBJECT

public:
    ProfileCellGrid(const std::vector<Characteristic> &cells, std::function<void(const QString &)> onTermTap,
                    QWidget *parent = nullptr);

    [[nodiscard]] int columns() const { return _columns; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> _cells;
    int _columns = 1;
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
    };

    GenericProfileList(const ProfileList &profiles, Options options, QWidget *parent = nullptr);
};

} // namespace kestrine
