#pragma once

namespace kestrine {

// The one count of open list screens (roster editor, selection editor, roster viewer) in this
// process; imports that must not run under an open list read it.
namespace OpenListScreens {

void opened();
// Never goes below zero.
void closed();
[[nodiscard]] int count();

} // namespace OpenListScreens

} // namespace kestrine
