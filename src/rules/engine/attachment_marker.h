#pragma once

#include <QString>

namespace kestrine {

// True for names such as "Leader", "Support (Bodyguard)" or "Attached Unit": the trimmed name
// with trailing parenthesised parts removed is, ignoring case, "leader", "support" or
// "attached unit".
[[nodiscard]] bool isAttachmentMarkerName(const QString &name);

} // namespace kestrine
