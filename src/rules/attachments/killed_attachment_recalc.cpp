/*
 * Reruns a list's rules with the attachment-linked killed units marked as suspended, through a
 * controller that RulesHostRecalcController forwards to a RulesHost. sync reruns only when the
 * sorted key of those ids differs from the key stored for that list object. It switches the
 * catalogue first when needed, then restores the controller's previous list and, where it was
 * switched, that list's catalogue. endSession wipes every suspension and stored key and reruns the
 * given list.
 */
#include "rules/attachments/killed_attachment_recalc.h"

#include "rules/attachments/attachment_suspension.h"
#include "rules/engine/rules_engine.h"
#include "rules/engine/rules_host.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "gamedata/army_list.h"

#include <QStringList>

#include <algorithm>

namespace kestrine {

namespace {

// Both ends of every attachment count, so a killed bodyguard is suspended just as a killed leader
// is. Killed ids outside any attachment are dropped by the later intersection.
QSet<QString> attachmentLinkedIds(const ArmyList &list)
{
    QSet<QString> ids;
    for (const auto &force : list.forces()) {
        for (const auto &selection : force->selections) {
            const QString attached = selection->attached.value_or(QString());
            if (attached.isEmpty())
                continue;
            ids.insert(selection->id);
            ids.insert(attached);
        }
    }
    return ids;
}

// Sorting makes the key independent of set order; {"b","a"} gives "a,b". An empty set gives the
// same empty key that storedKey returns for an unknown list, so clearing a list that has nothing
// stored counts as unchanged.
QString suspensionKey(const QSet<QString> &ids)
{
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(u',');
}

// Outside the coroutines: a capturing lambda made inside one is destroyed twice by GCC 12.
void logRecompute(const QString &name, qsizetype count)
{
    LoggingService::debug([name, count] {
        return QStringLiteral("Killed-attachment recompute for %1: %2 unit(s) suspended")
            .arg(name)
            .arg(count);
    });
}

} // namespace

std::shared_ptr<ArmyList> RulesHostRecalcController::armyList()
{
    return _host.armyList().value();
}

void RulesHostRecalcController::setArmyList(std::shared_ptr<ArmyList> list)
{
    _host.armyList().setValue(std::move(list));
}

std::optional<QString> RulesHostRecalcController::loadedCatalogueName()
{
    const Shared<Catalogue> &catalogue = _host.catalogue().value();
    if (!catalogue)
        return std::nullopt;
    return catalogue->name;
}

void RulesHostRecalcController::clearSelectionEntriesFromLinks()
{
    _host.selectionEntriesFromLinks.clear();
}

QCoro::Task<> RulesHostRecalcController::loadCatalogue(QString gameSystemName,
                                                       QString catalogueName)
{
    co_await _host.loadCatalogue(gameSystemName, catalogueName);
}

void RulesHostRecalcController::populateSharedSelectionEntries()
{
    _host.populateSharedSelectionEntries(true);
}

void RulesHostRecalcController::recalculate(std::shared_ptr<ArmyList> list)
{
    (void)_host.rules().runUpdatePasses(list, true);
}

// The entry counts only while its weak pointer still leads to this very list, so a new list at a
// reused address does not inherit a stale key.
QString KilledAttachmentRecalc::storedKey(const std::shared_ptr<ArmyList> &list) const
{
    const auto found = _applied.find(list.get());
    if (found == _applied.end() || found->second.list.lock() != list)
        return {};
    return found->second.key;
}

// When the name already matches, nothing is reloaded. Otherwise the link entries are cleared
// before the load and the shared entries are filled after it.
QCoro::Task<> KilledAttachmentRecalc::ensureCatalogue(QString gameSystemName, QString catalogueName)
{
    if (_controller.loadedCatalogueName() == catalogueName)
        co_return;
    _controller.clearSelectionEntriesFromLinks();
    co_await _controller.loadCatalogue(gameSystemName, catalogueName);
    _controller.populateSharedSelectionEntries();
}

QCoro::Task<bool> KilledAttachmentRecalc::sync(std::shared_ptr<ArmyList> list, QSet<QString> killed)
{
    AsyncMutex::Lock lock = co_await _queue.lock();
    QSet<QString> suspended = attachmentLinkedIds(*list);
    suspended.intersect(killed);
    const QString key = suspensionKey(suspended);
    if (key == storedKey(list)) {
        bool unchanged = false;
        co_return unchanged;
    }

    // These are captured before any catalogue switch so that they can be put back whether or not
    // the rerun throws.
    const std::shared_ptr<ArmyList> rememberedList = _controller.armyList();
    const std::optional<QString> rememberedCatalogue = _controller.loadedCatalogueName();
    bool done = false;
    try {
        co_await ensureCatalogue(list->gameSystemName, list->catalogue);
        AttachmentSuspension::set(list->id, suspended);
        _controller.recalculate(list);
        if (suspended.isEmpty())
            _applied.erase(list.get());
        else
            _applied[list.get()] = Applied{list, key};
        logRecompute(list->name, suspended.size());
        done = true;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Killed-attachment recompute failed for %1: %2")
                                  .arg(list->name, errorText(error)));
    }

    _controller.setArmyList(rememberedList);
    // The catalogue is switched back only when the previous list's catalogue had been loaded and
    // differs from this list's. A failure there is logged and does not change the result.
    if (rememberedCatalogue && rememberedList && *rememberedCatalogue != list->catalogue &&
        *rememberedCatalogue == rememberedList->catalogue) {
        try {
            co_await ensureCatalogue(rememberedList->gameSystemName, *rememberedCatalogue);
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("Restoring catalogue %1 failed: %2")
                                      .arg(*rememberedCatalogue, errorText(error)));
        }
    }
    co_return done;
}

QCoro::Task<> KilledAttachmentRecalc::endSession(std::shared_ptr<ArmyList> list)
{
    AsyncMutex::Lock lock = co_await _queue.lock();
    // The rerun happens only when the list had a stored suspension and its catalogue is still
    // loaded; no catalogue is loaded here.
    const bool hadSuspension = list && !storedKey(list).isEmpty();
    AttachmentSuspension::clear();
    _applied.clear();
    if (!hadSuspension || _controller.loadedCatalogueName() != list->catalogue)
        co_return;
    const std::shared_ptr<ArmyList> rememberedList = _controller.armyList();
    try {
        _controller.recalculate(list);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Killed-attachment restore failed for %1: %2")
                                  .arg(list->name, errorText(error)));
    }
    _controller.setArmyList(rememberedList);
}

} // namespace kestrine
