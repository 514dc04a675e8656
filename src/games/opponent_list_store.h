#pragma once

#include "foundation/rx.h"
#include "gamedata/army_list.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// The versus-mode opponent of one game profile: a roster, or a faction pick of faction,
// detachments and disposition. A plain value; each user loads its own. The slot lives in the
// plain key/value store under "<base name>.<game profile id>".
class OpponentListStore final
{
public:
    explicit OpponentListStore(QString game = {});

    QString game;
    ArmyListPtr list;
    std::optional<QString> faction;
    QStringList detachments;
    std::optional<QString> disposition;
    std::optional<QString> ownerUserId;
    std::optional<QString> ownerUsername;

    // The game profile id of a game-system id.
    [[nodiscard]] static QString gameOf(const std::optional<QString> &systemId);
    // Raised by the live game service whenever it replaces a slot on its own.
    [[nodiscard]] static Rx<int> &replacedExternally();

    QString useGameOf(const std::optional<QString> &systemId);
    [[nodiscard]] bool fits(const std::optional<QString> &systemId) const;
    [[nodiscard]] bool isSet() const { return list || faction; }

    // Never fails: a failure is logged and leaves the slot empty.
    QCoro::Task<> load();
    // False (nothing written) for a roster of another game profile or a failed write.
    QCoro::Task<bool> save(ArmyListPtr roster, QString ownerUserId = {}, QString ownerUsername = {});
    // A failure is logged only.
    QCoro::Task<> saveFactionDetachment(QString faction, QStringList detachments, std::optional<QString> disposition);
    // Store failures reach the caller; the fields are emptied either way.
    QCoro::Task<> clearPersisted();

    // "list:<id>" for a roster, else "fac:<faction>::<detachments joined by |>::<disposition>".
    [[nodiscard]] QString computeKey() const;
    [[nodiscard]] QString computeLabel() const;

private:
    [[nodiscard]] QString key(const char *baseName) const;
    void reset();
};

} // namespace kestrine
