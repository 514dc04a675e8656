#pragma once

#include "foundation/json.h"
#include "foundation/timestamp.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrine {

// A named group of saved lists, in the user's order; a list may be in several folders. The
// folder with id "all" collects every list and is never written to folders.json.
struct Folder final
{
    static constexpr char16_t kAllFolderId[] = u"all";

    QString id;
    QString name;
    // Absent counts as empty; created by the first addArmyListId.
    std::optional<QStringList> armyListIds;
    std::optional<Timestamp> createdAt;
    // Set only on the deletion markers of the folder merge.
    std::optional<Timestamp> deletedAt;

    [[nodiscard]] bool isAllFolder() const { return id == QStringView(kAllFolderId); }
    [[nodiscard]] bool isDeletionMarker() const { return deletedAt.has_value(); }
    [[nodiscard]] QStringList listIds() const { return armyListIds.value_or(QStringList{}); }

    // Throws FormatError when id or name is not a string or a list id is not a string. An
    // unparsable createdAt or deletedAt reads as absent.
    static Folder fromJson(const Json &json);
    // id, name, armyListIds (always), then createdAt and deletedAt in UTC when set.
    [[nodiscard]] Json toJson() const;

    void addArmyListId(const QString &listId);
    void removeArmyListId(const QString &listId);
    // Moves the list id to index, counted without it; the caller keeps index in range.
    void reorderList(const QString &listId, qsizetype index);

    // Folders are the same folder when their ids are equal.
    friend bool operator==(const Folder &a, const Folder &b) { return a.id == b.id; }
};

} // namespace kestrine
