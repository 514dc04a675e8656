/*
 * Builds the subtitle widgets of a detachment option on 11th-edition lists: a column of its
 * dispositions and a button to its reference page. The dispositions come from a per-name cache,
 * _labels. When content meets a name that is not cached, it returns nothing and calls
 * _ensureResolved, which queues _resolve for the next event-loop turn. _resolve awaits the
 * reference provider, stores the result (nullopt when the result is empty or the look-up fails),
 * and calls redraw so the caller asks content again. _pending stops a second look-up from starting
 * for a name that is already being looked up.
 */
#include "editor/ui/selection_dispositions.h"

#include "app/app_controller.h"
#include "app/app_services.h"
#include "rules/reference/detachment_reference.h"
#include "rules/engine/detachment_utils.h"
#include "rules/reference/reference_records.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "gamedata/edition.h"
#include "gamedata/game_profile.h"

#include "uikit/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {
namespace {

// A row that runs its action when clicked.
class TappableRow final : public QWidget
{
public:
    // The pointing-hand cursor appears only when there is an action, so a row for the current
    // disposition does not look clickable.
    explicit TappableRow(std::function<void()> onTap)
        : _onTap(std::move(onTap))
    {
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a left-button release runs the action. A row built without an action ignores every
        // click.
        if (event->button() == Qt::LeftButton && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

QLabel *dispositionLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(name, parent);
    label->setObjectName(QStringLiteral("disposition"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 15pt; font-weight: 500; font-style: italic; "
                                        "background: transparent; border: none;")
                             .arg(AppColors::primaryText().name()));
    return label;
}

// Returns null when no ReferenceProviders service is registered. Otherwise the provider is chosen
// by the edition of the game system.
std::shared_ptr<ReferenceDataProvider> providerFor(const QString &gameSystemId)
{
    auto *providers = Services::tryFind<ReferenceProviders>();
    return providers ? providers->providerFor(EditionUtils::editionFor(gameSystemId).id) : nullptr;
}

} // namespace

SelectionDispositions::SelectionDispositions(AppController &app, std::function<void()> redraw,
                                             SelectionNavigate navigate, QWidget *view)
    : QObject(view)
    , _app(app)
    , _redraw(std::move(redraw))
    , _navigate(std::move(navigate))
    , _view(view)
{}

bool SelectionDispositions::is11e() const
{
    // There is no edition without a list, and an unknown edition never counts as 11th.
    const ArmyListPtr list = _app.armyList().value();
    if (!list)
        return false;
    const Edition edition = EditionUtils::editionFor(list->gameSystemId);
    return !edition.isUnknown && edition.id == Edition::eleventh().id;
}

QWidget *SelectionDispositions::content(const QString &name)
{
    if (!is11e())
        return nullptr;
    // A cache miss starts the look-up and shows nothing for now. The redraw after the look-up
    // brings the caller back here, where the name is then found.
    const auto cached = _labels.constFind(name);
    if (cached == _labels.constEnd()) {
        _ensureResolved(name);
        return nullptr;
    }
    // A failed look-up is cached as nullopt and an empty one is never stored, so neither is
    // retried and neither shows a column.
    if (!cached->has_value() || (*cached)->isEmpty())
        return nullptr;
    const ArmyListPtr list = _app.armyList().value();
    // Radio rows appear only under a detachment that the list has already chosen. Under any other
    // detachment the dispositions are plain text.
    const bool chosen = list && DetachmentUtils::selectedDetachmentNames(*list).contains(name);
    const QStringList dispositions = **cached;
    // Each call builds a new, parentless column; the caller takes ownership when it adds the
    // column to a layout.
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("dispositions"));
    column->setAttribute(Qt::WA_TranslucentBackground);
    auto *lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 4, 0, 0);
    lines->setSpacing(2);
    for (const QString &disposition : dispositions) {
        if (chosen) {
            const bool selected = list->disposition && *list->disposition == disposition;
            lines->addWidget(_row(disposition, selected));
        } else {
            lines->addWidget(dispositionLabel(disposition, column));
        }
    }
    return column;
}

QWidget *SelectionDispositions::_row(const QString &disposition, bool selected)
{
    // The action captures the controller by reference, so the controller must outlive the row.
    AppController &app = _app;
    std::function<void()> tap;
    // The selected row gets no action, so tapping the disposition already chosen does nothing.
    if (!selected)
        tap = [&app, disposition] { (void)app.setDisposition(disposition); };
    auto *row = new TappableRow(tap);
    row->setObjectName(QStringLiteral("dispositionRow"));
    row->setProperty("disposition", disposition);
    row->setProperty("selected", selected);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(dispositionLabel(disposition, row));
    // The two glyphs and their colours (accent for the selected row, secondary text for the
    // others) are the only visual difference between the states.
    auto *radio = new QLabel(selected ? QStringLiteral("\u25C9") : QStringLiteral("\u25CB"), row);
    radio->setObjectName(QStringLiteral("radio"));
    radio->setFixedSize(20, 20);
    radio->setAlignment(Qt::AlignCenter);
    radio->setStyleSheet(QStringLiteral("color: %1; font-size: 14pt; background: transparent; border: none;")
                             .arg((selected ? AppColors::accentColor() : AppColors::secondaryText()).name()));
    layout->addWidget(radio);
    layout->addStretch(1);
    return row;
}

QWidget *SelectionDispositions::referenceButton(const QString &name)
{
    // A homebrew detachment is recognised only while the homebrew source service is registered.
    // Without that service, every detachment gets a button.
    auto *homebrew = Services::tryFind<HomebrewReferenceSource>();
    if (homebrew && homebrew->isHomebrewDetachment(name))
        return nullptr;
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("detachmentReference"));
    button->setText(QStringLiteral("Reference"));
    const ArmyListPtr list = _app.armyList().value();
    // Without a list the term is empty, and the tooltip reads just " reference".
    const QString label = list ? GameProfiles::forSystemId(list->gameSystemId).subfactionTerm : QString();
    button->setToolTip(label + QStringLiteral(" reference"));
    button->setMinimumSize(32, 32);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }")
                              .arg(AppColors::accentColor().name()));
    // The click handler holds copies of the view pointer and navigate rather than this, so it does
    // not depend on this object still existing when the button is clicked.
    QPointer<QWidget> view = _view;
    SelectionNavigate navigate = _navigate;
    QObject::connect(button, &QToolButton::clicked, button, [view, name, navigate] {
        (void)SelectionReferenceActions::openDetachmentReference(view, name, navigate);
    });
    return button;
}

void SelectionDispositions::_ensureResolved(const QString &name)
{
    // This guard means at most one look-up runs per name. It also means a name that has already
    // been resolved, even to nothing, is never looked up again.
    if (!is11e() || _labels.contains(name) || _pending.contains(name))
        return;
    _pending.insert(name);
    // The look-up is deferred, so content returns first. Using this as the timer's context drops
    // the call if the object is deleted before the timer fires.
    QTimer::singleShot(0, this, [this, name] { (void)_resolve(name); });
}

QCoro::Task<> SelectionDispositions::_resolve(QString name)
{
    // The coroutine can resume after this object has been deleted (setNavigate replaces it). Every
    // access after the await goes through self, and the name is held by value so it survives the
    // suspension.
    QPointer<SelectionDispositions> self(this);
    const ArmyListPtr list = _app.armyList().value();
    const QString gameSystemId = list ? list->gameSystemId : QString();
    std::optional<QStringList> found;
    try {
        const QStringList dispositions =
            co_await DetachmentUtils::dispositionsForDetachment(name, providerFor(gameSystemId));
        if (!dispositions.isEmpty())
            found = dispositions;
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("Failed to resolve disposition for \"") + name + QStringLiteral("\": ")
                                + errorText(error));
    }
    if (!self)
        co_return;
    self->_pending.remove(name);
    self->_labels.insert(name, found);
    // Redraw runs only while the view is still alive and a redraw function was given.
    if (self->_view && self->_redraw)
        self->_redraw();
}

} // namespace kestrine
