/*
 * Describes where an attacking unit came from as a JSON map. Units of the own or opponent list are
 * named by kind and selection id. Any other unit is read back from its "ref:" selection id, and
 * each member after the first is added as a leader in the same form.
 */
#include "calculator/mathhammer_unit_source_map.h"

#include <QStringList>

namespace kestrine {

namespace {

// "ref:<unit id>:<models>" read back into the reference form.
Json referenceForm(const QString &selectionId)
{
    // For "ref:abc:5" this gives unitId "abc" and models 5. A non-numeric third part leaves
    // "models" out, and a single part gives an empty unitId; the prefix itself is not checked.
    const QStringList parts = selectionId.split(u':');
    Json map = {{"kind", "reference"}, {"unitId", parts.size() >= 2 ? parts[1] : QString()}};
    if (parts.size() >= 3) {
        bool ok = false;
        const int models = parts[2].toInt(&ok);
        if (ok)
            map["models"] = models;
    }
    return map;
}

} // namespace

Json mathhammerSourceOf(const MathhammerAttacker &attacker)
{
    if (attacker.source() == MathhammerUnitSource::ownList || attacker.source() == MathhammerUnitSource::opponentList)
        return {{"kind", unitSourceName(attacker.source())}, {"selectionId", attacker.id()}};
    Json map = referenceForm(attacker.id());
    const SelectionList &members = attacker.members();
    if (members.size() >= 2) {
        Json leaders = Json::array();
        // Starts at 1 because the first member is the unit already described by the map.
        for (std::size_t i = 1; i < members.size(); ++i)
            leaders.push_back(referenceForm(members[i]->id));
        map["leaders"] = leaders;
    }
    return map;
}

} // namespace kestrine
