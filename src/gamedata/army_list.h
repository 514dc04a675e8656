#pragma once

#include "gamedata/ordered_map.h"
#include "gamedata/selection.h"

#include "foundation/json.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

struct ForceEntry;

// A cost limit of a list as written in the roster file ("pts" for points); readers parse the
// value when they need a number.
struct CostLimit final
{
    QString id;
    QString name;
    QString value;

    [[nodiscard]] Json toJson() const;
    friend bool operator==(const CostLimit &, const CostLimit &) = default;
};

// One force of a list: the force entry it was made from, its catalogue and its top-level units.
struct Force final
{
    QString id;
    QString name;
    QString catalogueId;
    QString catalogueName;
    QString catalogueRevision;
    SelectionList selections;
    std::vector<Category> categories;

    // A new empty force for a force entry of the game system.
    static std::shared_ptr<Force> fromEntry(const ForceEntry &forceEntry,
                                            const QString &catalogueName);
    // Removes the first top-level selection that is this very one; nothing when absent.
    void removeSelection(const SelectionPtr &selection);
    // A copy whose selections are deep copies keeping their ids.
    [[nodiscard]] std::shared_ptr<Force> cloneWithSelections() const;
};

using ForcePtr = std::shared_ptr<Force>;
using ForceList = std::vector<ForcePtr>;

// The roster configuration record; it carries nothing and is never written.
struct Configuration final
{
    friend bool operator==(const Configuration &, const Configuration &) = default;
};

// A user's army list: the one mutable model of a roster, changed in place on the UI thread and
// saved as roster XML after every change.
class ArmyList final
{
public:
    struct Fields
    {
        QString id;
        QString name;
        QString gameSystemId;
        QString gameSystemName;
        QString gameSystemRevision;
        QString battleScribeVersion;
        ForceList forces;
        std::vector<CostLimit> costLimits;
        QString catalogue;
        Configuration configuration;
        qint64 points = 0;
        std::optional<NamedNotes> notes;
        std::optional<NamedCounters> counters;
        std::optional<QString> disposition;
        std::optional<QString> frozenAt;
        std::optional<QString> qvForce;
    };

    explicit ArmyList(Fields fields);

    // Fields that copyWith may replace; the others are carried over.
    struct Changes
    {
        std::optional<QString> id;
        std::optional<QString> name;
        std::optional<QString> gameSystemId;
        std::optional<QString> gameSystemName;
        std::optional<QString> gameSystemRevision;
        std::optional<QString> battleScribeVersion;
        std::optional<ForceList> forces;
        std::optional<std::vector<CostLimit>> costLimits;
        std::optional<QString> catalogue;
        std::optional<Configuration> configuration;
        std::optional<std::optional<NamedNotes>> notes;
        std::optional<std::optional<NamedCounters>> counters;
        std::optional<std::optional<QString>> disposition;
    };

    // A copy under another id is unfrozen and carries no Quorvane force link.
    [[nodiscard]] ArmyList copyWith(const Changes &changes) const;

    QString id;
    QString name;
    QString gameSystemId;
    QString gameSystemName;
    QString gameSystemRevision;
    QString battleScribeVersion;
    std::vector<CostLimit> costLimits;
    QString catalogue;
    Configuration configuration;
    qint64 points = 0;
    std::optional<NamedNotes> notes;
    std::optional<NamedCounters> counters;
    std::optional<QString> disposition;
    // UTC ISO-8601 time of freezing; frozen while present and not empty.
    std::optional<QString> frozenAt;
    // Opaque link to a Quorvane force, kept unchanged by everything but the force sync.
    std::optional<QString> qvForce;

    // A copy of the force list; the forces themselves are shared with the list.
    [[nodiscard]] ForceList forces() const { return _forces; }
    // Appends a force; for the adding of forces.
    void appendForce(ForcePtr force) { _forces.push_back(std::move(force)); }

    [[nodiscard]] QString displayName() const;
    [[nodiscard]] bool isFrozen() const { return frozenAt && !frozenAt->isEmpty(); }

    // Counter and note names are sanitised to 50 characters and trimmed; note texts to 1000
    // characters with line feeds, untrimmed. Remove and duplicate take the exact stored name.
    void setCounter(const QString &name, qint64 value);
    void incrementCounter(const QString &name);
    void decrementCounter(const QString &name);
    void removeCounter(const QString &name);
    void duplicateCounter(const QString &name);
    void setNamedNote(const QString &name, const QString &text);
    void removeNamedNote(const QString &name);
    void duplicateNamedNote(const QString &name);

private:
    ForceList _forces;
};

using ArmyListPtr = std::shared_ptr<ArmyList>;

} // namespace kestrine
