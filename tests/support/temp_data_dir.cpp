/*
 * Swaps in a resolver that returns the temporary directory, with no cached value, and keeps the
 * old state to restore in the destructor.
 */
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace kestrine::test {

TempDataDir::TempDataDir()
{
    EXPECT_TRUE(_dir.isValid()) << "cannot create a temporary directory";
    const QString directory = _dir.path();
    _previous = exchangeAppDataDirectoryState(
        {[directory]() -> QCoro::Task<QString> { co_return directory; }, std::nullopt});
}

TempDataDir::~TempDataDir()
{
    exchangeAppDataDirectoryState(std::move(_previous));
}

} // namespace kestrine::test
