/*
 * Builds the panel that switches the overlay HTTP server on and off, edits its port and sets how
 * its pages look. The checkbox starts toggleOverlay, which saves the preference, starts or stops
 * the service and reports the result in snackbar messages. changePort checks the new port, saves
 * it and, if the server is running, restarts it on that port. Every detail control lives inside
 * _details and is destroyed and recreated by rebuildDetails from _enabled, _editingPort, _port,
 * _settings and the service's running state. Appearance edits go through updateSettings, which
 * merges a Changes record into _settings and pushes the whole value to the service in the
 * background. Until initialize runs, _service is null and _port holds its default.
 */
#include "settings/ui/settings_overlay_view.h"

#include "settings/overlay_values.h"
#include "settings/ui/settings_rows.h"

#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/preference_store.h"
#include "foundation/services.h"
#include "viewer/overlay/overlay_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestrine {

namespace {

using settings_rows::plain;

// Default time a snackbar stays up; copy confirmations use the shorter kCopiedDuration instead.
constexpr std::chrono::milliseconds kBarDuration{3000};
constexpr std::chrono::milliseconds kCopiedDuration{2000};
// Shared by every instance in the process: only the first initialize logs the "first load"
// wording, then the flag is cleared.
bool gFirstLoad = true;

// Packs the arguments into a MessageBar and hands it to AppSnackbar; error picks the Error style,
// otherwise Normal.
void bar(const QString &title, const QString &message, bool error = false,
         std::chrono::milliseconds duration = kBarDuration)
{
    MessageBar shown;
    shown.style = error ? MessageBar::Style::Error : MessageBar::Style::Normal;
    shown.title = title;
    shown.message = message;
    shown.duration = duration;
    AppSnackbar::present(shown);
}

// Lowercase word form of a bool, used only to build log lines.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// _details starts empty and hidden; its contents come only from rebuildDetails, which
// setEnabledShown and the handlers below trigger.
SettingsOverlayView::SettingsOverlayView(QWidget *parent)
    : QWidget(parent)
    , _enable(new QCheckBox(this))
    , _details(new QWidget(this))
    , _detailsLayout(new QVBoxLayout(_details))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(settings_rows::helpText(
        QStringLiteral("Enable HTTP server for OBS Browser Source overlays. Shows current roster state for streaming."), this));
    auto *row = new QHBoxLayout;
    row->addWidget(plain(QStringLiteral("Enable Overlay Server"), this, true), 1);
    _enable->setAccessibleName(QStringLiteral("Enable Overlay Server"));
    row->addWidget(_enable);
    column->addLayout(row);
    _detailsLayout->setContentsMargins(0, 8, 0, 0);
    column->addWidget(_details);
    _details->hide();
    // Only user clicks reach this slot, because setEnabledShown blocks the checkbox's signals when
    // it changes the check state from code. startInBackground runs the task without this slot
    // waiting for it.
    connect(_enable, &QCheckBox::toggled, this, [this](bool enabled) {
        startInBackground(toggleOverlay(enabled), QStringLiteral("SettingsOverlay"));
    });
}

void SettingsOverlayView::initialize()
{
    try {
        // A service already in the registry is reused; otherwise OverlayService::shared() supplies
        // the instance.
        if (auto *registered = Services::tryFind<OverlayService>()) {
            _service = registered;
            LoggingService::info(QStringLiteral("Overlay service found in registry - isRunning: ") + boolText(registered->isRunning()));
        } else {
            _service = &OverlayService::shared();
            LoggingService::info(QStringLiteral("Overlay service created and registered - isRunning: ") + boolText(_service->isRunning()));
        }
        // _service is a QPointer, so it reads null if the service object has been destroyed, and
        // running is then false.
        const bool running = _service && _service->isRunning();
        LoggingService::info(QStringLiteral("%1: Overlay service status - isRunning: %2, enabled: %3")
                                 .arg(gFirstLoad ? QStringLiteral("Settings screen loaded (first load)")
                                                 : QStringLiteral("Settings screen loaded"),
                                      boolText(running), boolText(running)));
        gFirstLoad = false;
        // The port shown and used for the next start is the stored preference, not the service's
        // current port.
        _port = PreferenceStore::to().get(Prefs::overlayPort);
        LoggingService::info(QStringLiteral("Overlay port loaded: %1").arg(_port));
        // Working copy of the appearance values; later edits change this copy and send it back
        // through save.
        _settings = _service->settings();
        // The switch mirrors whether the server is actually running, not the stored overlayEnabled
        // preference.
        setEnabledShown(running);
        LoggingService::info(QStringLiteral("Overlay service initialized - isRunning: %1, port: %2, enabled: %3")
                                 .arg(boolText(running)).arg(_port).arg(boolText(_enabled)));
    } catch (const std::exception &error) {
        // Any std::exception from the lookup, the preference read or the service leaves the panel
        // shown as disabled, with no details.
        LoggingService::error(QStringLiteral("Error initializing overlay service: ") + errorText(error));
        setEnabledShown(false);
    }
}

// Single place that sets _enabled, moves the checkbox to match and rebuilds the details so their
// visibility and content follow.
void SettingsOverlayView::setEnabledShown(bool enabled)
{
    _enabled = enabled;
    {
        // Without the blocker, setChecked would emit toggled and start another toggleOverlay from
        // inside this call.
        const QSignalBlocker blocker(_enable);
        _enable->setChecked(enabled);
    }
    rebuildDetails();
}

// Saves the choice first, then shows the new state at once and starts or stops the server. If the
// start fails, the switch is moved back off. Results reach the user only through snackbars and the
// log.
QCoro::Task<> SettingsOverlayView::toggleOverlay(bool enabled)
{
    // The coroutine can resume after the widget has been destroyed, so self is checked after each
    // await that is followed by member access.
    QPointer<SettingsOverlayView> self(this);
    try {
        QCoro::Task<> storing = PreferenceStore::to().set(Prefs::overlayEnabled, enabled);
        co_await std::move(storing);
        if (!self)
            co_return;
        setEnabledShown(enabled);
        // Covers a toggle that arrives before initialize has set a service.
        if (!_service)
            _service = &OverlayService::shared();
        // Guarded local handle to the service, used across the awaits below.
        QPointer<OverlayService> service = _service;
        if (enabled) {
            QCoro::Task<bool> starting = service->startServer(_port);
            const bool started = co_await std::move(starting);
            if (!self)
                co_return;
            if (started) {
                // Shows service->port(), the port the service reports after starting, rather than
                // _port.
                bar(QStringLiteral("Success"), QStringLiteral("Overlay server started at http://localhost:%1").arg(service->port()));
            } else {
                // Moves the switch back off after a failed start; the stored overlayEnabled
                // preference keeps the true written above.
                setEnabledShown(false);
                bar(QStringLiteral("Error"), QStringLiteral("Failed to start overlay server. Port may be in use."), true);
            }
            // Rebuilt again because the status line reads isRunning, which has changed since
            // setEnabledShown last rebuilt the details.
            rebuildDetails();
        } else {
            QCoro::Task<> stopping = service->stopServer();
            co_await std::move(stopping);
            bar(QStringLiteral("Success"), QStringLiteral("Overlay server stopped"));
        }
    } catch (const std::exception &error) {
        // Exceptions from saving, starting or stopping are logged, and the user sees one generic
        // error bar.
        LoggingService::error(QStringLiteral("Error toggling overlay: ") + errorText(error));
        bar(QStringLiteral("Error"), QStringLiteral("Failed to toggle overlay server"), true);
    }
}

// Applies the text from the port editor. Invalid text leaves edit mode on and shows an error. A
// valid port equal to the current one just closes the editor. Otherwise the port is saved and
// shown, and if the server is running it is stopped and started on the new port; for example,
// "9000" while running on 8080 saves 9000, then restarts the server on 9000.
QCoro::Task<> SettingsOverlayView::changePort(QString text)
{
    QPointer<SettingsOverlayView> self(this);
    // An empty optional means parsePort rejected the text.
    const std::optional<int> port = overlay_values::parsePort(text);
    if (!port) {
        bar(QStringLiteral("Invalid Port"), QStringLiteral("Port must be a number between 1024 and 65535."), true);
        // The field is recreated from _port, so the rejected text is replaced by the last good
        // port.
        rebuildDetails();
        co_return;
    }
    // Edit mode ends only on valid input, so the rebuilds below show the read-only port.
    _editingPort = false;
    if (*port == _port) {
        rebuildDetails();
        co_return;
    }
    QCoro::Task<> storing = PreferenceStore::to().set(Prefs::overlayPort, *port);
    co_await std::move(storing);
    if (!self)
        co_return;
    // _port is updated only after the preference write has completed.
    _port = *port;
    rebuildDetails();
    QPointer<OverlayService> service = _service;
    // A stopped server needs nothing more here: toggleOverlay starts it on _port, which now holds
    // the new value.
    if (!service || !service->isRunning())
        co_return;
    QCoro::Task<> stopping = service->stopServer();
    co_await std::move(stopping);
    QCoro::Task<bool> starting = service->startServer(*port);
    const bool started = co_await std::move(starting);
    if (!self)
        co_return;
    if (started) {
        bar(QStringLiteral("Success"), QStringLiteral("Overlay server restarted on port %1.").arg(*port));
    } else {
        // A failed restart leaves the server stopped, so the switch is shown off.
        setEnabledShown(false);
        bar(QStringLiteral("Error"), QStringLiteral("Failed to restart server on port %1.").arg(*port), true);
    }
    // Refreshes the status line after the restart attempt.
    rebuildDetails();
}

// copyWith applies only the fields set in changes; the whole merged settings value is then sent to
// the service.
void SettingsOverlayView::updateSettings(const OverlaySettings::Changes &changes)
{
    _settings = _settings.copyWith(changes);
    save();
}

void SettingsOverlayView::save()
{
    // With no service, the change stays only in the local _settings.
    if (_service)
        startInBackground(_service->updateSettings(_settings), QStringLiteral("SettingsOverlay"));
}

// _addresses is refilled by buildAddress during each rebuildDetails, in the order the rows are
// built; while disabled an empty list is returned.
QStringList SettingsOverlayView::pageAddresses() const
{
    return _enabled ? _addresses : QStringList();
}

// Appends the address to _addresses as it builds the row, which is how pageAddresses gets its
// order. An empty label leaves out the title line and the dimensions.
QWidget *SettingsOverlayView::buildAddress(const QString &label, const QString &address, const QString &dimensions,
                                           QWidget *parent)
{
    _addresses.append(address);
    auto *item = new QWidget(parent);
    auto *column = new QVBoxLayout(item);
    column->setContentsMargins(0, 4, 0, 4);
    if (!label.isEmpty()) {
        auto *title = new QHBoxLayout;
        title->addWidget(plain(label, item, true));
        QLabel *size = plain(QStringLiteral("(") + dimensions + QStringLiteral(")"), item);
        size->setStyleSheet(QStringLiteral("font-style: italic; font-size: 11px;"));
        title->addWidget(size, 1);
        column->addLayout(title);
    }
    auto *row = new QHBoxLayout;
    QLabel *text = plain(address, item);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setStyleSheet(QStringLiteral("font-family: monospace;"));
    row->addWidget(text, 1);
    auto *copy = new QPushButton(item);
    copy->setText(QStringLiteral("Copy"));
    copy->setToolTip(QStringLiteral("Copy"));
    // The address is captured by value and the connection belongs to item, so it ends when the row
    // is removed on the next rebuild.
    connect(copy, &QPushButton::clicked, item, [address] {
        QApplication::clipboard()->setText(address);
        bar(QStringLiteral("Copied"), QStringLiteral("URL copied to clipboard"), false, kCopiedDuration);
    });
    row->addWidget(copy);
    column->addLayout(row);
    return item;
}

// The whole row is a flat button. A click opens a colour dialog that starts at the stored colour,
// and onChange gets the colorToRgbaString form of the picked colour only when that colour is valid
// and differs from the stored one.
QWidget *SettingsOverlayView::buildColorRow(const QString &label, const QString &stored,
                                            std::function<void(const QString &)> onChange, QWidget *parent)
{
    // parseColor turns the stored string into an RGBA value, used both for the swatch and as the
    // dialog's starting colour.
    const QColor color = QColor::fromRgba(overlay_values::parseColor(stored));
    auto *row = new QPushButton(parent);
    row->setFlat(true);
    row->setAccessibleName(label);
    row->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto *swatch = new QLabel(row);
    swatch->setFixedSize(40, 40);
    // HexArgb writes #AARRGGBB, so the swatch keeps the alpha.
    swatch->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray; border-radius: 4px;")
                              .arg(color.name(QColor::HexArgb)));
    layout->addWidget(swatch);
    auto *texts = new QVBoxLayout;
    texts->addWidget(plain(label, row, true));
    QLabel *value = plain(stored, row);
    value->setStyleSheet(QStringLiteral("font-family: monospace; font-size: 11px;"));
    texts->addWidget(value);
    layout->addLayout(texts, 1);
    layout->addWidget(plain(QStringLiteral("›"), row));
    row->setMinimumHeight(52);
    connect(row, &QPushButton::clicked, row, [this, label, color, onChange] {
        // getColor is modal and returns an invalid colour when the dialog is cancelled; the check
        // below ignores that case.
        const QColor picked = QColorDialog::getColor(color, this, QStringLiteral("Pick %1 Color").arg(label));
        if (picked.isValid() && picked != color)
            onChange(overlay_values::colorToRgbaString(picked.rgba()));
    });
    return row;
}

// Removes every detail widget and builds them again from the current state; the controls keep no
// state of their own between builds.
void SettingsOverlayView::rebuildDetails()
{
    while (QLayoutItem *item = _detailsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // A control may be rebuilt from its own signal: hide now, delete later.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Cleared before any buildAddress call, so the list holds only this build's addresses.
    _addresses.clear();
    _details->setVisible(_enabled);
    // While disabled, the area stays hidden and empty.
    if (!_enabled)
        return;
    QWidget *d = _details;
    const bool running = _service && _service->isRunning();
    auto *status = new QHBoxLayout;
    QLabel *statusText = plain(running ? QStringLiteral("✔ Server Running") : QStringLiteral("✖ Server Not Running"), d);
    statusText->setStyleSheet(QStringLiteral("color: %1;").arg(running ? QStringLiteral("#4CAF50") : QStringLiteral("#E53935")));
    status->addWidget(statusText);
    auto *statusHolder = new QWidget(d);
    statusHolder->setLayout(status);
    _detailsLayout->addWidget(statusHolder);

    auto *portRow = new QWidget(d);
    auto *portLayout = new QHBoxLayout(portRow);
    portLayout->setContentsMargins(0, 0, 0, 0);
    portLayout->addWidget(plain(QStringLiteral("Port"), portRow, true));
    // _editingPort chooses between an editable field with confirm and cancel buttons and a plain
    // label with an edit button; each button flips the flag and rebuilds.
    if (_editingPort) {
        auto *field = new QLineEdit(QString::number(_port), portRow);
        field->setFixedWidth(100);
        field->setObjectName(QStringLiteral("overlay_port_field"));
        portLayout->addWidget(field);
        auto *confirm = new QPushButton(portRow);
        confirm->setText(QStringLiteral("✔"));
        confirm->setToolTip(QStringLiteral("Confirm"));
        auto *cancel = new QPushButton(portRow);
        cancel->setText(QStringLiteral("✕"));
        cancel->setToolTip(QStringLiteral("Cancel"));
        portLayout->addWidget(confirm);
        portLayout->addWidget(cancel);
        // Enter in the field and the confirm button send the same submission; the connections
        // belong to portRow and end when the next rebuild removes it.
        auto submit = [this, field] { startInBackground(changePort(field->text()), QStringLiteral("SettingsOverlay")); };
        connect(field, &QLineEdit::returnPressed, portRow, submit);
        connect(confirm, &QPushButton::clicked, portRow, submit);
        connect(cancel, &QPushButton::clicked, portRow, [this] {
            _editingPort = false;
            rebuildDetails();
        });
        // Focus is set on the next pass of the event loop, after the new field has been placed in
        // the shown layout.
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
    } else {
        portLayout->addWidget(plain(QString::number(_port), portRow));
        auto *edit = new QPushButton(portRow);
        edit->setText(QStringLiteral("✎"));
        edit->setToolTip(QStringLiteral("Edit port"));
        portLayout->addWidget(edit);
        connect(edit, &QPushButton::clicked, portRow, [this] {
            _editingPort = true;
            rebuildDetails();
        });
    }
    portLayout->addStretch(1);
    _detailsLayout->addWidget(portRow);

    const bool separate = _settings.useSeparateSources;
    _detailsLayout->addWidget(settings_rows::switchRow(
        QStringLiteral("Use Separate Browser Sources"),
        separate ? QStringLiteral("Each section will be a separate Browser Source that you can position independently in OBS.")
                 : QStringLiteral("Single Browser Source shows all sections together."),
        Rx<bool>(separate),
        [this](bool value) {
            OverlaySettings::Changes changes;
            changes.useSeparateSources = value;
            updateSettings(changes);
            // The rebuild is deferred because the switch that called this is itself one of the
            // widgets rebuildDetails removes.
            QTimer::singleShot(0, this, [this] { rebuildDetails(); });
        },
        d));
    _detailsLayout->addWidget(plain(separate ? QStringLiteral("Overlay URLs (add each as a separate Browser Source):")
                                             : QStringLiteral("Overlay URL:"),
                                    d, true));
    const QString base = _service ? _service->serverUrl() : QStringLiteral("http://localhost:%1").arg(_port);
    const OverlayResolution resolution = _settings.resolution;
    // Single mode lists one combined page. Separate mode lists three pages for each side, six
    // addresses in all, each ending in ?side=player1 or ?side=player2.
    if (!separate) {
        _detailsLayout->addWidget(buildAddress(QString(), base + QStringLiteral("/overlay.html"), QString(), d));
        _detailsLayout->addWidget(settings_rows::helpText(
            QStringLiteral("Recommended Browser Source dimensions: ") + overlay_values::canvasSize(resolution).text(), d));
    } else {
        QLabel *hint = plain(QStringLiteral("Recommended dimensions for each Browser Source:"), d);
        hint->setStyleSheet(QStringLiteral("font-style: italic; font-size: 11px;"));
        _detailsLayout->addWidget(hint);
        _detailsLayout->addWidget(settings_rows::helpText(
            QStringLiteral("• Title: %1  • Rules: %2  • Units: %3")
                .arg(overlay_values::titleSize(resolution).text(), overlay_values::rulesSize(resolution).text(),
                     overlay_values::unitsSize(resolution).text()),
            d));
        auto *columns = new QWidget(d);
        auto *columnsLayout = new QHBoxLayout(columns);
        columnsLayout->setContentsMargins(0, 0, 0, 0);
        for (const QString &side : {QStringLiteral("player1"), QStringLiteral("player2")}) {
            auto *player = new QWidget(columns);
            auto *playerColumn = new QVBoxLayout(player);
            playerColumn->setContentsMargins(0, 0, 0, 0);
            playerColumn->addWidget(plain(side == u"player1" ? QStringLiteral("Player 1 (Left Side)")
                                                             : QStringLiteral("Player 2 (Right Side)"),
                                          player, true));
            playerColumn->addWidget(buildAddress(QStringLiteral("Title"), base + QStringLiteral("/overlay-title.html?side=") + side,
                                                 overlay_values::titleSize(resolution).text(), player));
            playerColumn->addWidget(buildAddress(QStringLiteral("Rules"), base + QStringLiteral("/overlay-rules.html?side=") + side,
                                                 overlay_values::rulesSize(resolution).text(), player));
            playerColumn->addWidget(buildAddress(QStringLiteral("Units"), base + QStringLiteral("/overlay-units.html?side=") + side,
                                                 overlay_values::unitsSize(resolution).text(), player));
            columnsLayout->addWidget(player, 1);
        }
        _detailsLayout->addWidget(columns);
    }

    _detailsLayout->addWidget(plain(QStringLiteral("Customization"), d, true));
    _detailsLayout->addWidget(plain(QStringLiteral("Resolution"), d, true));
    auto *resolutionBox = new QComboBox(d);
    resolutionBox->setAccessibleName(QStringLiteral("Overlay Resolution"));
    resolutionBox->addItem(QStringLiteral("1080p (1920x1080)"));
    resolutionBox->addItem(QStringLiteral("4K (3840x2160)"));
    // Only two entries: index 1 is 4K, and any other resolution is shown as 1080p.
    resolutionBox->setCurrentIndex(resolution == OverlayResolution::res4k ? 1 : 0);
    // activated fires only on a user choice, not on the setCurrentIndex above, so building the box
    // saves nothing.
    connect(resolutionBox, &QComboBox::activated, this, [this](int index) {
        OverlaySettings::Changes changes;
        changes.resolution = index == 1 ? OverlayResolution::res4k : OverlayResolution::res1080p;
        updateSettings(changes);
        QTimer::singleShot(0, this, [this] { rebuildDetails(); });
    });
    _detailsLayout->addWidget(resolutionBox);
    _detailsLayout->addWidget(settings_rows::helpText(
        QStringLiteral("Select the resolution for your streaming canvas. Separate sources will scale accordingly."), d));

    // Binds each colour row to one optional QString member of Changes through a pointer-to-member,
    // so one lambda serves all four colours.
    const auto colourRow = [this, d](const QString &label, const QString &stored,
                                     std::optional<QString> OverlaySettings::Changes::*field) {
        return buildColorRow(label, stored, [this, field](const QString &value) {
            OverlaySettings::Changes changes;
            changes.*field = value;
            updateSettings(changes);
            QTimer::singleShot(0, this, [this] { rebuildDetails(); });
        }, d);
    };
    _detailsLayout->addWidget(plain(QStringLiteral("Player 1 (Left Side) Colors"), d, true));
    _detailsLayout->addWidget(colourRow(QStringLiteral("Background"), _settings.player1BackgroundColor,
                                        &OverlaySettings::Changes::player1BackgroundColor));
    _detailsLayout->addWidget(colourRow(QStringLiteral("Text"), _settings.player1TextColor,
                                        &OverlaySettings::Changes::player1TextColor));
    _detailsLayout->addWidget(plain(QStringLiteral("Player 2 (Right Side) Colors"), d, true));
    _detailsLayout->addWidget(colourRow(QStringLiteral("Background"), _settings.player2BackgroundColor,
                                        &OverlaySettings::Changes::player2BackgroundColor));
    _detailsLayout->addWidget(colourRow(QStringLiteral("Text"), _settings.player2TextColor,
                                        &OverlaySettings::Changes::player2TextColor));

    _detailsLayout->addWidget(plain(QStringLiteral("Typography"), d, true));
    auto *family = new QComboBox(d);
    family->setAccessibleName(QStringLiteral("Font Family"));
    family->addItems(overlay_values::fontFamilies());
    // indexOf gives -1 for a family not in the list; the max turns that into the first entry.
    family->setCurrentIndex(std::max<qsizetype>(0, overlay_values::fontFamilies().indexOf(_settings.fontFamily)));
    connect(family, &QComboBox::activated, this, [this](int index) {
        OverlaySettings::Changes changes;
        // value() falls back to the literal default for an index outside the list. No rebuild
        // follows, since the box already shows the choice.
        changes.fontFamily = overlay_values::fontFamilies().value(index, QStringLiteral("Roboto"));
        updateSettings(changes);
    });
    _detailsLayout->addWidget(family);
    auto *sizeRow = new QWidget(d);
    auto *sizeLayout = new QHBoxLayout(sizeRow);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    QLabel *sizeLabel = plain(QStringLiteral("Font Size: %1%").arg(std::lround(_settings.baseFontSize * 100)), sizeRow, true);
    sizeLayout->addWidget(sizeLabel);
    auto *slider = new QSlider(Qt::Horizontal, sizeRow);
    slider->setAccessibleName(QStringLiteral("Overlay Font Size"));
    // Slider steps are twentieths of the base size: 10 to 40 maps to 0.5 to 2.0, labelled 50% to
    // 200%. For example, baseFontSize 1.2 gives step 24 and the label "120%".
    slider->setRange(10, 40);
    slider->setValue(static_cast<int>(std::lround(_settings.baseFontSize * 20)));
    // valueChanged fires on every step while dragging, so each step saves. The label is updated in
    // place, with no rebuild. The setValue above runs before this connection exists, so it does
    // not save.
    connect(slider, &QSlider::valueChanged, this, [this, sizeLabel](int step) {
        OverlaySettings::Changes changes;
        changes.baseFontSize = step / 20.0;
        sizeLabel->setText(QStringLiteral("Font Size: %1%").arg(step * 5));
        updateSettings(changes);
    });
    sizeLayout->addWidget(slider, 1);
    _detailsLayout->addWidget(sizeRow);
}

} // namespace kestrine
