#pragma once

#include "foundation/rx.h"
#include "gamedata/homebrew_catalogues.h"

#include <QList>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// What the home screen needs of the tournament, Quorvane, match-history, deep-link, homebrew
// (HomebrewPackStore) and announcement services. Each is looked up in the service registry when
// used; a missing one hides its part of the screen or skips its step.
namespace kestrine {

class ArmyList;

// One of the user's tournament submissions.
struct TournamentSubmission
{
    QString id;
    QString shareId;
    QString tournamentName;
    bool isLocked = false;
    QString listName;
    QString catalogue;
    qint64 points = 0;
    QString detachment;
    std::optional<QString> sourceListId;

    bool operator==(const TournamentSubmission &) const = default;
};

// The signed-in user's tournament submissions.
class TournamentSubmissions
{
public:
    virtual ~TournamentSubmissions() = default;
    // In the server's order.
    virtual Rx<QList<TournamentSubmission>> &submissions() = 0;
    virtual QCoro::Task<> fetchMySubmissions() = 0;
};

// The Quorvane state of saved lists: force sync and match records.
class QvListStatus
{
public:
    virtual ~QvListStatus() = default;
    // True when the force tied to the list needs the user's attention.
    [[nodiscard]] virtual bool forceSyncNeedsAttention(const QString &listId, const QString &catalogue) const = 0;
    // The list's Quorvane match record ("3-1-0"), empty when no match was played with it.
    [[nodiscard]] virtual QString matchRecord(const QString &listId) const = 0;
    // The sentence added to a delete question for lists tied to a force, empty otherwise.
    [[nodiscard]] virtual QString deleteNote(const QStringList &listIds) const = 0;
    // A short force sync before the list opens.
    virtual QCoro::Task<> beforeOpening(QString listId) = 0;
};

// The companion game's faction art.
class QvFactionArt
{
public:
    virtual ~QvFactionArt() = default;
    // The faction's emblem at size units square; null when the list's game system has no art.
    [[nodiscard]] virtual QPixmap factionEmblem(const QString &catalogue, const QString &gameSystemId, int size) const = 0;
};

// The list filter the match history screens pick up when they open.
class MatchHistoryListFilter
{
public:
    virtual ~MatchHistoryListFilter() = default;
    // quorvane: the Quorvane match history, else the 40k one.
    virtual void setPendingListFilter(bool quorvane, const QString &listId, const QString &listName) = 0;
};

// A list import that arrived by link, waiting for the home screen.
class DeepLinkImports
{
public:
    virtual ~DeepLinkImports() = default;
    // The staged list text; the home screen sets it back to none when it takes it.
    virtual Rx<std::optional<QString>> &stagedImport() = 0;
    // The list name staged with the text, once; cleared by the call.
    virtual std::optional<QString> takeStagedImportName() { return std::nullopt; }
};

// A Quorvane force imported from a force code, with the notes of its import.
struct QvForceImported
{
    std::shared_ptr<ArmyList> list;
    QStringList notes;
};

// The Quorvane force-code import. While none is registered, no text counts as a force code.
class QvForceCodeImports
{
public:
    virtual ~QvForceCodeImports() = default;
    // The text holds a force code or a short force link.
    [[nodiscard]] virtual bool holdsQvForce(const QString &text) = 0;
    // Builds and stores the list; none after it showed its own failure message.
    virtual QCoro::Task<std::optional<QvForceImported>> importFromText(QString code, QString customName) = 0;
    virtual QCoro::Task<> showQvForceImportNotes(QStringList notes) = 0;
};

// The companion game's launch announcement.
class QvLaunchAnnouncement
{
public:
    virtual ~QvLaunchAnnouncement() = default;
    virtual void maybeShow(std::function<bool()> canShow, std::function<void()> addGameSystem) = 0;
};

// The QR import of a shared list. While none is registered, the home screen offers no scan.
class QrListImport
{
public:
    virtual ~QrListImport() = default;
    // Scans a code and fetches the list of the share it names; none when the scan was closed or
    // after a message told why.
    virtual QCoro::Task<std::shared_ptr<ArmyList>> scanSharedList() = 0;
};

// Newer game data of the installed systems: system key to its version mark. Changes nothing.
class AvailableDataUpdates
{
public:
    virtual ~AvailableDataUpdates() = default;
    virtual QCoro::Task<QMap<QString, QString>> checkForAvailableUpdates() = 0;
};

} // namespace kestrine
