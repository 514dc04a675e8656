#pragma once

#include <QString>

namespace kestrine {

// A debug line of the reference engine, formatted only when debug lines are written. Safe to call
// from coroutines (no lambda is made at the call site).
void referenceDebug(QString message);

} // namespace kestrine
