#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine {

// Lets a started task run on without anyone waiting for it. When it fails, the error is logged at
// SEVERE as "[<source>] Background task failed" with the error's text; nothing else happens.
void startInBackground(QCoro::Task<> task, QString source);

} // namespace kestrine
