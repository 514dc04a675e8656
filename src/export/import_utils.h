#pragma once

#include "gamedata/army_list.h"

#include <qcoro/qcorotask.h>

namespace kestrine {

class AppController;

// Adds a list to the user's lists and says so; never throws.
QCoro::Task<> importIntoLibrary(AppController &controller, ArmyListPtr list);

} // namespace kestrine
