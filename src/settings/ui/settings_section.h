#pragma once

#include <QFrame>
#include <QPointer>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kestrine {

class SettingsRailController;

// One titled card of the settings screen. Outside the rail layout it is a collapsible card; in the
// rail layout it registers with the rail's controller and shows, without a collapse button, only
// while it is the selected section. A section the screen does not offer (setAvailable(false))
// hides and leaves the rail.
class SettingsSection final : public QFrame
{
    Q_OBJECT
public:
    SettingsSection(const QString &title, bool initiallyExpanded = false, QWidget *parent = nullptr);
    ~SettingsSection() override;

    [[nodiscard]] const QString &title() const { return _title; }
    [[nodiscard]] bool initiallyExpanded() const { return _initiallyExpanded; }
    [[nodiscard]] QVBoxLayout *body() const { return _body; }
    [[nodiscard]] bool isExpanded() const;
    void setExpanded(bool expanded);

    [[nodiscard]] bool isAvailable() const { return _available; }
    void setAvailable(bool available);
    // Null: the collapsible card. Otherwise registers at order with the controller.
    void setRail(SettingsRailController *controller, int order);
    [[nodiscard]] SettingsRailController *rail() const;

    static constexpr int kTitleSize = 18;

private:
    void applyVisibility();
    void registerWithRail();

    QString _title;
    bool _initiallyExpanded;
    bool _available = true;
    int _order = 0;
    QPointer<SettingsRailController> _rail;
    QToolButton *_header;
    QLabel *_arrow = nullptr;
    QLabel *_paneTitle;
    QWidget *_content;
    QVBoxLayout *_body;
};

} // namespace kestrine
