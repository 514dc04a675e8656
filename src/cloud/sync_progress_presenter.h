#pragma once

#include "foundation/rx.h"

#include <QString>

namespace kestrine {

// Shows the manual sync's progress dialog: "Sync in Progress" over the status text, which follows
// status; the back action leaves it only once done is true. The window registers one.
class SyncProgressPresenter
{
public:
    virtual ~SyncProgressPresenter() = default;
    virtual void open(Rx<QString> status, Rx<bool> done) = 0;
    // Closes the dialog when it is open.
    virtual void close() = 0;
};

} // namespace kestrine
