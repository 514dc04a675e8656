#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace kestrine {

class AppController;
class SettingsAccountSession;
class SettingsAccountView;
class SettingsOverlayView;
class SettingsRailController;
class SettingsRailLayout;
class SettingsSection;
class SettingsSyncView;

// The "/settings" screen: every setting in titled sections, a scrolling column on narrow windows
// and a rail of section titles beside the selected section on wide ones. The sections with text
// fields are built once, so rebuilding or re-laying out never takes the focus or the typed text.
class SettingsScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRailWidth = 260;

    explicit SettingsScreen(QWidget *parent = nullptr);
    ~SettingsScreen() override;

    // Titles of the sections offered now, in screen order.
    [[nodiscard]] QStringList sectionTitles() const;
    [[nodiscard]] SettingsSection *section(const QString &title) const;
    [[nodiscard]] bool isWideShown() const { return _wide; }
    [[nodiscard]] SettingsRailController *railController() const { return _rail; }
    [[nodiscard]] SettingsRailLayout *railLayout() const { return _railLayout; }
    [[nodiscard]] SettingsAccountView *accountView() const { return _account; }
    [[nodiscard]] SettingsSyncView *syncView() const { return _sync; }
    [[nodiscard]] SettingsOverlayView *overlayView() const { return _overlay; }
    [[nodiscard]] const std::shared_ptr<SettingsAccountSession> &session() const { return _session; }
    [[nodiscard]] QSlider *fontSlider() const { return _fontSlider; }
    [[nodiscard]] QPushButton *applyFontButton() const { return _applyFont; }
    [[nodiscard]] QLineEdit *playerNameField() const { return _playerName; }
    [[nodiscard]] QLineEdit *teamNameField() const { return _teamName; }
    [[nodiscard]] double fontSize() const { return _fontSize; }

    // Ignores the chosen theme; otherwise switches the whole application to it and stores it.
    void handleThemeChange(const QString &name);
    void setWideLayoutsEnabled(bool enabled);
    void savePlayerInfo();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildSections();
    SettingsSection *addSection(const QString &title, bool initiallyExpanded = false);
    QWidget *buildHelpRow();
    QWidget *buildAppearance(QWidget *parent);
    QWidget *buildPlayerInformation(QWidget *parent);
    QWidget *buildGameSystems(QWidget *parent);
    void rebuildGameSystems();
    void rebuildThemeSelector();
    void relayout();
    void firstShow();
    void savePlayerField(QLineEdit *field, const QString &key);
    void refreshObservedSections();
    void registerListSyncIfNeeded();

    AppController &_controller;
    std::shared_ptr<SettingsAccountSession> _session;
    SettingsRailController *_rail;
    QVBoxLayout *_bodyLayout;
    QWidget *_body = nullptr;
    SettingsRailLayout *_railLayout = nullptr;
    QList<SettingsSection *> _sections;
    bool _wide = false;
    bool _laidOut = false;
    bool _shownOnce = false;
    double _fontSize = 1.0;
    QString _selectedTheme = QStringLiteral("standard_dark");
    SettingsAccountView *_account = nullptr;
    SettingsSyncView *_sync = nullptr;
    SettingsOverlayView *_overlay = nullptr;
    QSlider *_fontSlider = nullptr;
    QLabel *_fontLabel = nullptr;
    QPushButton *_applyFont = nullptr;
    QWidget *_themeHolder = nullptr;
    QLineEdit *_playerName = nullptr;
    QLineEdit *_teamName = nullptr;
    QWidget *_systemsList = nullptr;
    QLabel *_versionLines = nullptr;
};

} // namespace kestrine
