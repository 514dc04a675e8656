/*
 * Tests the type-keyed service registry. ScopedServices installs a fresh, empty registry and
 * restores the previous one on exit, and lookups go by C++ type. An optional callback reports the
 * type name of each lookup that finds nothing.
 */
#include "foundation/services.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace kestrine {

namespace {
struct Greeter
{
    QString greeting = QStringLiteral("hello");
};
struct Absent
{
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

TEST(Services, TheMissingLookupSwitchNamesEveryUnregisteredTypeAskedFor)
{
    ScopedServices services;
    Services::add(std::make_shared<Greeter>());
    QStringList missing;
    Services::reportMissingLookups([&missing](const QString &name) { missing.append(name); });
    EXPECT_NE(Services::tryFind<Greeter>(), nullptr);
    EXPECT_EQ(Services::tryFind<Absent>(), nullptr);
    EXPECT_FALSE(Services::has<Absent>());
    Services::reportMissingLookups({});
    EXPECT_EQ(Services::tryFind<Absent>(), nullptr);
    // Trace: tryFind and has each report Absent once while the callback is set; Greeter is found
    // and not reported, and after the callback is cleared the third miss is silent.
    EXPECT_EQ(missing, QStringList(2, QStringLiteral("kestrine::(anonymous namespace)::Absent")));
}

} // namespace kestrine
