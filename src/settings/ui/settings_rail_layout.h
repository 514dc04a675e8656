#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace kestrine {

class SettingsRailController;
class SettingsSection;

// The wide settings layout: a 260-wide rail of the registered section titles with a footer
// under them, a line, and the selected section alone in a readable column on the right. A new
// choice scrolls the column to its top; the first one does not.
class SettingsRailLayout final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRailWidth = 260;
    static constexpr int kReadableWidth = 760;

    SettingsRailLayout(SettingsRailController *controller, const QList<SettingsSection *> &sections,
                       QWidget *footer, QWidget *parent = nullptr);
    ~SettingsRailLayout() override;

    [[nodiscard]] QScrollArea *contentScroll() const { return _scroll; }
    // Gives the sections back (unparented from the layout) so another layout can take them.
    QList<SettingsSection *> takeSections();

private:
    void refresh();

    QPointer<SettingsRailController> _controller;
    QList<QPointer<SettingsSection>> _sections;
    QWidget *_tiles;
    QVBoxLayout *_tilesLayout;
    QScrollArea *_scroll;
    std::optional<QString> _lastSelected;
};

} // namespace kestrine
