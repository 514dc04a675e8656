#pragma once

#include <QString>

// What list sync reads from a roster text without parsing it.
namespace kestrine::roster_payload {

// Not blank, holds "<roster" and "</roster>", and the roster start tag has a name that is not blank.
[[nodiscard]] bool isUsable(const QString &text);
// The roster start tag has no name, or a blank one.
[[nodiscard]] bool lacksName(const QString &text);
// The roster's name, else the first name attribute, else "Unknown List".
[[nodiscard]] QString listName(const QString &text);
// The gameSystemId attribute; empty when there is none.
[[nodiscard]] QString gameSystemId(const QString &text);

} // namespace kestrine::roster_payload
