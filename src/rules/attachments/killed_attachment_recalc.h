#pragma once

#include "foundation/async_mutex.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>

namespace kestrine {

class ArmyList;
class RulesHost;

// What the recomputation of killed attachments needs of the application controller.
class AttachmentRecalcController
{
public:
    virtual ~AttachmentRecalcController() = default;

    [[nodiscard]] virtual std::shared_ptr<ArmyList> armyList() = 0;
    virtual void setArmyList(std::shared_ptr<ArmyList> list) = 0;
    // The name of the loaded catalogue; absent when none is loaded.
    [[nodiscard]] virtual std::optional<QString> loadedCatalogueName() = 0;
    virtual void clearSelectionEntriesFromLinks() = 0;
    virtual QCoro::Task<> loadCatalogue(QString gameSystemName, QString catalogueName) = 0;
    virtual void populateSharedSelectionEntries() = 0;
    // Runs the rules passes over the list with a full recalculation.
    virtual void recalculate(std::shared_ptr<ArmyList> list) = 0;
};

// The controller operations answered by a rules host (the controller is one).
class RulesHostRecalcController final : public AttachmentRecalcController
{
public:
    explicit RulesHostRecalcController(RulesHost &host)
        : _host(host)
    {}

    std::shared_ptr<ArmyList> armyList() override;
    void setArmyList(std::shared_ptr<ArmyList> list) override;
    std::optional<QString> loadedCatalogueName() override;
    void clearSelectionEntriesFromLinks() override;
    QCoro::Task<> loadCatalogue(QString gameSystemName, QString catalogueName) override;
    void populateSharedSelectionEntries() override;
    void recalculate(std::shared_ptr<ArmyList> list) override;

private:
    RulesHost &_host;
};

// Suspends the attachments of killed units while a game is played: the attachment partners of a
// killed leader or bodyguard lose its buffs until the kill is undone or the session ends. Calls
// run one at a time, each queued behind the previous one; a failed call leaves the controller's
// list and catalogue as they were and is retried by the next call.
class KilledAttachmentRecalc final
{
public:
    explicit KilledAttachmentRecalc(AttachmentRecalcController &controller)
        : _controller(controller)
    {}

    // True when the list's suspension changed and its rules were rerun.
    QCoro::Task<bool> sync(std::shared_ptr<ArmyList> list, QSet<QString> killed);
    // Ends every list's suspension; reruns the rules of the given list when it had one.
    QCoro::Task<> endSession(std::shared_ptr<ArmyList> list);

private:
    struct Applied
    {
        std::weak_ptr<ArmyList> list;
        QString key;
    };

    QCoro::Task<> ensureCatalogue(QString gameSystemName, QString catalogueName);
    [[nodiscard]] QString storedKey(const std::shared_ptr<ArmyList> &list) const;

    AttachmentRecalcController &_controller;
    // Keyed by the identity of the list object.
    std::map<const ArmyList *, Applied> _applied;
    AsyncMutex _queue;
};

} // namespace kestrine
