#include "foundation/services.h"

#include <QString>

#include <gtest/gtest.h>

namespace kestrine {

namespace {
struct Greeter
{
    QString greeting = QStringLiteral("hello");
};
} // namespace

TEST(Services, ScopedRegistryFindsByTypeAndRestoresThePreviousOne)
{
    ScopedServices outer;
    Services::add(std::make_shared<Greeter>());
    {
        ScopedServices inner;
        EXPECT_FALSE(Services::has<Greeter>());
        EXPECT_EQ(Services::tryFind<Greeter>(), nullptr);
    }
    EXPECT_EQ(Services::find<Greeter>().greeting, QStringLiteral("hello"));
}

} // namespace kestrine
