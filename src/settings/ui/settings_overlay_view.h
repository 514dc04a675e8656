#pragma once

#include "viewer/overlay/overlay_settings.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace kestrine {

class OverlayService;

// The "Video Overlay" content: the server switch, its status and port, the page addresses to add
// as browser sources, and the look of the pages. Colours are stored only in the rgba form and the
// font family only from the listed ones, so the pages never get raw text from here.
class SettingsOverlayView final : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsOverlayView(QWidget *parent = nullptr);

    // Takes the registered service (registering one when there is none) and mirrors its state.
    void initialize();

    QCoro::Task<> toggleOverlay(bool enabled);
    QCoro::Task<> changePort(QString text);
    void updateSettings(const OverlaySettings::Changes &changes);

    [[nodiscard]] bool isEnabledShown() const { return _enabled; }
    [[nodiscard]] int port() const { return _port; }
    // The page addresses the section lists, in order.
    [[nodiscard]] QStringList pageAddresses() const;
    [[nodiscard]] QCheckBox *enableSwitch() const { return _enable; }
    [[nodiscard]] const OverlaySettings &settings() const { return _settings; }

private:
    void rebuildDetails();
    void setEnabledShown(bool enabled);
    QWidget *buildAddress(const QString &label, const QString &address, const QString &dimensions, QWidget *parent);
    QWidget *buildColorRow(const QString &label, const QString &stored,
                           std::function<void(const QString &)> onChange, QWidget *parent);
    void save();

    QPointer<OverlayService> _service;
    bool _enabled = false;
    int _port = 8080;
    bool _editingPort = false;
    OverlaySettings _settings;
    QCheckBox *_enable;
    QWidget *_details;
    QVBoxLayout *_detailsLayout;
    QStringList _addresses;
};

} // namespace kestrine
