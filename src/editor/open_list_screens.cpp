/*
 * Keeps the count in one file-local integer that opened() and closed() step by one.
 */
#include "editor/open_list_screens.h"

namespace kestrine::OpenListScreens {
namespace {

int gCount = 0;

} // namespace

void opened()
{
    ++gCount;
}

void closed()
{
    if (gCount > 0)
        --gCount;
}

int count()
{
    return gCount;
}

} // namespace kestrine::OpenListScreens
