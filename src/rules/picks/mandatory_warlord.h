#pragma once

#include <QStringList>

namespace kestrine {

struct Force;
class Selection;
struct SelectionEntry;

// Units whose data makes the Warlord pick compulsory take optional Warlord picks away from the
// other units of their force. Reads the installed rules host.
namespace MandatoryWarlord {

// Removes optional Warlord picks from the force's other units when the new unit holds a
// compulsory one; the names of the units that lost one.
QStringList claim(Force &force, const Selection &unit);
// True when the entry is required under the parent (a positive "min" parent limit after modifiers).
[[nodiscard]] bool requiredUnder(const Selection &parent, const SelectionEntry &entry);
// True when the selection's entry requires its linked Warlord entry.
[[nodiscard]] bool mustHold(const Selection &selection);

} // namespace MandatoryWarlord
} // namespace kestrine
