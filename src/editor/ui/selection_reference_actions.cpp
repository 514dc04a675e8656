/*
 * Opens reference and calculator screens for a selection or a catalogue entry. The find functions
 * resolve a unit argument through a registered SelectionReferenceLookup; when none is registered,
 * they hand back the request map itself. The open functions await that result, call the injected
 * navigate callback with a route, and otherwise show an error snackbar. Each open coroutine holds
 * the view as a QPointer and checks it after suspending, so a view closed in the meantime gets no
 * message.
 */
#include "editor/ui/selection_reference_actions.h"

#include "editor/selection_reference_lookup.h"

#include "app/app_controller.h"
#include "gamedata/game_profile.h"

#include "foundation/app_snackbar.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"

#include <QVariantMap>

namespace kestrine {
namespace {

// Two seconds on screen for each snackbar shown here.
constexpr std::chrono::milliseconds kMessageDuration{2000};

// Every message here uses the error style under the Reference title.
void showMessage(const QString &text)
{
    MessageBar bar;
    bar.style = MessageBar::Style::Error;
    bar.title = QStringLiteral("Reference");
    bar.message = text;
    bar.duration = kMessageDuration;
    AppSnackbar::present(bar);
}

// Names of the loaded libraries, or an empty list while the libraries value is unset.
QStringList libraryNames(AppController &app)
{
    QStringList names;
    if (const LibraryList libraries = app.libraries().value()) {
        for (const auto &catalogue : *libraries)
            names << catalogue->name;
    }
    return names;
}

} // namespace

namespace SelectionReferenceActions {

QCoro::Task<std::optional<QVariant>> findReferenceUnit(AppController &app, SelectionPtr selection)
{
    // Maps the roster selection back to its catalogue entry, then takes the entry path.
    const Shared<SelectionEntry> entry = app.getSharedEntryForSelection(*selection);
    std::optional<QVariant> unit = co_await findReferenceUnitForEntry(app, entry);
    co_return unit;
}

QCoro::Task<std::optional<QVariant>> findReferenceUnitForEntry(AppController &app, Shared<SelectionEntry> entry)
{
    std::optional<QVariant> unit;
    const ArmyListPtr list = app.armyList().value();
    // No entry, an entry without an id, or no open army list gives none without any look-up.
    if (!entry || entry->id.isEmpty() || !list)
        co_return unit;
    // These values are read once, before suspending, and the coroutine frame keeps the copies
    // across the await.
    const QString name = entry->name;
    const QString catalogue = list->catalogue;
    const QString entryId = entry->id;
    const QStringList libraries = libraryNames(app);
    auto *lookup = Services::tryFind<SelectionReferenceLookup>();
    // With no look-up service, the request map itself becomes the result, and the reference route
    // receives it unmatched.
    if (!lookup) {
        unit = QVariant(QVariantMap{{QStringLiteral("unitName"), name},
                                    {QStringLiteral("catalogue"), catalogue},
                                    {QStringLiteral("entryId"), entryId},
                                    {QStringLiteral("libraries"), libraries}});
        co_return unit;
    }
    unit = co_await lookup->findMatchingUnit(name, catalogue, entryId, libraries);
    co_return unit;
}

} // namespace SelectionReferenceActions

SelectionNavigate defaultSelectionNavigate()
{
    return [](const QString &route, const QVariant &arguments) { (void)NavigationService::toNamed(route, arguments); };
}

namespace SelectionReferenceActions {

QCoro::Task<> openReferenceFor(QPointer<QWidget> view, AppController &app, SelectionPtr selection,
                               SelectionNavigate navigate)
{
    const QString name = selection->name;
    try {
        const std::optional<QVariant> unit = co_await findReferenceUnit(app, selection);
        // Navigation runs even if the view has closed; only the messages depend on the view still
        // existing.
        if (unit) {
            navigate(routes::referenceUnit, *unit);
        } else if (view) {
            showMessage(QStringLiteral("No reference found for ") + name);
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[Reference] Error navigating to reference: ") + errorText(error));
        if (view)
            showMessage(QStringLiteral("Error loading reference"));
    }
}

QCoro::Task<> openReferenceForEntry(QPointer<QWidget> view, AppController &app, Shared<SelectionEntry> entry,
                                    SelectionNavigate navigate)
{
    // A null entry gives an empty name, and findReferenceUnitForEntry then returns none without a
    // look-up.
    const QString name = entry ? entry->name : QString();
    try {
        const std::optional<QVariant> unit = co_await findReferenceUnitForEntry(app, entry);
        if (unit) {
            navigate(routes::referenceUnit, *unit);
        } else if (view && view->isVisible()) {
            showMessage(QStringLiteral("No reference found for ") + name);
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[Reference] Error navigating to reference: ") + errorText(error));
    }
}

QCoro::Task<> openReferenceWithKeyword(QPointer<QWidget> view, AppController &app, SelectionPtr selection,
                                       QString keyword, SelectionNavigate navigate)
{
    try {
        const std::optional<QVariant> unit = co_await findReferenceUnit(app, selection);
        // Navigates only while the view still exists, and a miss shows nothing; the unit goes in
        // under "unit", with the keyword as "initialQuery".
        if (unit && view) {
            navigate(routes::referenceUnit,
                     QVariantMap{{QStringLiteral("unit"), *unit}, {QStringLiteral("initialQuery"), keyword}});
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[Reference] Error navigating to reference with keyword: ")
                              + errorText(error));
    }
}

QCoro::Task<> openDetachmentReference(QPointer<QWidget> view, QString detachmentName, SelectionNavigate navigate)
{
    try {
        // Without a look-up the reference screen matches the name itself.
        std::optional<QString> match = detachmentName;
        // A registered look-up can turn the name into another name, or into none, which leads to
        // the miss message.
        if (auto *lookup = Services::tryFind<SelectionReferenceLookup>())
            match = co_await lookup->findMatchingDetachmentName(detachmentName);
        if (match) {
            navigate(routes::referenceDetachment, QVariantMap{{QStringLiteral("detachmentName"), *match}});
        } else if (view) {
            showMessage(QStringLiteral("No reference found for ") + detachmentName);
        }
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("[Reference] Error navigating to detachment reference: ")
                              + errorText(error));
        if (view)
            showMessage(QStringLiteral("Error loading reference"));
    }
}

void openDiceCalculator(const ArmyListPtr &list, const SelectionPtr &selection, const SelectionNavigate &navigate)
{
    // The calculator is chosen by the game system's damage-calculator kind; both routes get the
    // selection.
    const GameProfile profile = GameProfiles::forSystemId(list->gameSystemId);
    QVariantMap arguments{{QStringLiteral("selection"), QVariant::fromValue(selection)}};
    // The qv calculator gets the system id; every other kind goes to mathhammer with the whole
    // army list.
    if (profile.damageCalcKind == DamageCalcKind::qvCalculator) {
        arguments.insert(QStringLiteral("gameSystemId"), list->gameSystemId);
        navigate(routes::qvCalculator, arguments);
        return;
    }
    arguments.insert(QStringLiteral("armyList"), QVariant::fromValue(list));
    navigate(routes::mathhammer, arguments);
}

} // namespace SelectionReferenceActions

} // namespace kestrine
