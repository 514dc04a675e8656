/*
 * Checks how a keyword's description is looked up and in which order the sync status icon picks
 * its state. Small helpers build profiles, selections and rules, and byName acts as the describer
 * that getKeywordDescription is given. The keyword test builds a unit of two model stacks plus a
 * shared rule list. The icon test drives a FakeSyncSource registered in Services through reactive
 * flags, and it reads the icon's state after each change.
 */
#include "uikit/keyword_description.h"
#include "uikit/sync_status_icon.h"

#include "foundation/logger.h"
#include "foundation/services.h"
#include "uikit/app_colors.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kestrine {

namespace {

ProfilePtr profile(const QString &id, const QString &name, const QString &type)
{
    auto result = std::make_shared<Profile>();
    result->id = id;
    result->name = name;
    result->typeName = type;
    return result;
}

SelectionPtr selection(const QString &id, ProfileList profiles, SharedList<Rule> rules = {},
                       SelectionList children = {})
{
    // The id is passed for all three string arguments, so in these trees one string names a
    // selection.
    auto result = std::make_shared<Selection>(id, id, id, 1);
    result->profiles = std::move(profiles);
    result->rules = std::move(rules);
    result->selections = std::move(children);
    return result;
}

Shared<Rule> rule(const QString &name, const QString &description)
{
    return std::make_shared<const Rule>(name, name, description, false);
}

// Describes a keyword by the first rule of that exact name.
std::optional<QString> byName(const QString &keyword, const SharedList<Rule> &rules)
{
    // The first rule whose name matches exactly wins. An empty description is still returned, and
    // it is up to getKeywordDescription to treat it as missing.
    for (const auto &r : rules) {
        if (r->name == keyword)
            return r->description();
    }
    return std::nullopt;
}

} // namespace

TEST(KeywordDescription, TheHoldingSelectionThenTheSubtreeThenTheSharedRules)
{
    // A unit with two model stacks; the sergeant's stack has its own rule for "Leader".
    auto sergeant = profile(QStringLiteral("p-sgt"), QStringLiteral("Sergeant"),
                            QStringLiteral("Unit"));
    auto trooper = profile(QStringLiteral("p-tr"), QStringLiteral("Trooper"), QStringLiteral("Unit"));
    auto sergeants = selection(QStringLiteral("sgt"), {sergeant},
                               {rule(QStringLiteral("Leader"), QStringLiteral("Sergeant leads"))});
    auto troopers = selection(QStringLiteral("tr"), {trooper},
                              {rule(QStringLiteral("Grenades"), QStringLiteral("Throw one"))});
    auto unit = selection(QStringLiteral("unit"), {}, {}, {sergeants, troopers});
    const SharedList<Rule> shared{rule(QStringLiteral("Deep Strike"), QStringLiteral("Arrive late"))};

    // The lookup returns the selection that holds the profile directly, here the troopers stack
    // and not the unit above it.
    EXPECT_EQ(findSelectionContainingProfile(*unit, *trooper), troopers.get());
    Profile renamedCopy = *trooper;
    renamedCopy.id = QStringLiteral("other-id");
    // A copy with a different id is still found, because the match goes by name and type name.
    EXPECT_EQ(findSelectionContainingProfile(*unit, renamedCopy), troopers.get())
        << "same name and type name";
    renamedCopy.typeName = QStringLiteral("Weapon");
    EXPECT_EQ(findSelectionContainingProfile(*unit, renamedCopy), nullptr);

    struct Case
    {
        const char *keyword;
        ProfilePtr profile;
        const char *expected;
    };
    // Each case traces the fallback order: the stack holding the profile, then any other selection
    // under the unit (the trooper gets the sergeant's "Leader"), then the shared list, and last a
    // message that quotes the keyword.
    const Case cases[] = {
        {"Leader", sergeant, "Sergeant leads"},
        {"Leader", trooper, "Sergeant leads"}, // found in the subtree
        {"Grenades", sergeant, "Throw one"},
        {"Deep Strike", trooper, "Arrive late"},
        {"Fly", trooper,
         "No description available for \"Fly\". This keyword description may not be available "
         "in the current data files."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(getKeywordDescription(QString::fromLatin1(c.keyword), *unit, *c.profile, shared,
                                        byName),
                  QString::fromLatin1(c.expected));
    }

    // An empty description counts as none found.
    auto empty = selection(QStringLiteral("e"), {trooper},
                           {rule(QStringLiteral("Deep Strike"), QString())});
    // The holding selection's rule of that name has an empty description, so the lookup carries on
    // and lands on the shared rule.
    EXPECT_EQ(getKeywordDescription(QStringLiteral("Deep Strike"), *empty, *trooper, shared, byName),
              QStringLiteral("Arrive late"));
}

namespace {

// Tests mutate the public flags directly. An empty expired means the source does not track
// sessions, and broken makes listSyncing() throw.
struct FakeSyncSource final : SyncStatusSource
{
    std::optional<Rx<bool>> expired;
    Rx<bool> ready{false};
    Rx<bool> syncing{false};
    bool broken = false;

    std::optional<Rx<bool>> sessionExpired() const override { return expired; }
    Rx<bool> syncServiceReady() const override { return ready; }
    Rx<bool> listSyncing() const override
    {
        if (broken)
            throw std::runtime_error("no list sync service");
        return syncing;
    }
};

} // namespace

TEST(SyncStatusIcon, ExpiredSessionsFirstThenReadinessThenSyncProgress)
{
    ScopedServices services;
    auto source = std::make_shared<FakeSyncSource>();
    // The icon takes its source from the registry, so it has to be added before the icon is built.
    Services::add<SyncStatusSource>(source);
    Rx<bool> justSynced(false);
    SyncStatusIcon icon(justSynced);
    using Kind = SyncIconState::Kind;
    EXPECT_EQ(icon.state().kind, Kind::placeholder) << "the sync service is not ready";
    EXPECT_EQ(icon.state().color, QColor(Qt::transparent));

    // No refresh() is needed here: the icon reacts to changes in the Rx values it already holds.
    source->ready.setValue(true);
    EXPECT_EQ(icon.state().kind, Kind::sync);
    EXPECT_EQ(icon.state().color.alpha(), 0);
    source->syncing.setValue(true);
    EXPECT_EQ(icon.state().color.rgba(), 0xFFFF9800u);
    // With both syncing and justSynced set, the justSynced colour is the one shown.
    justSynced.setValue(true);
    EXPECT_EQ(icon.state().color.rgba(), 0xFF4CAF50u);

    // Swapping in a new optional is not a value change the icon can observe, so refresh() makes it
    // read sessionExpired() again.
    source->expired = Rx<bool>(false);
    icon.refresh();
    EXPECT_EQ(icon.state().kind, Kind::sync);
    source->expired->setValue(true);
    // An expired session outranks sync progress, as listSyncing is still true here.
    EXPECT_EQ(icon.state().kind, Kind::sessionExpired) << "even while a sync runs";
    EXPECT_EQ(icon.state().color, AppColors::errorText());
    EXPECT_EQ(icon.toolTip(), QStringLiteral("Session expired. Tap to sign in again."));

    source->expired->setValue(false);
    // listSyncing() now throws. refresh() must catch it, log the message with its prefix and fall
    // back to the placeholder.
    source->broken = true;
    QStringList logged;
    // The subscription has to stay alive until the refresh below has logged, and the lambda
    // captures logged by reference.
    auto subscription = Logger::listen([&](const LogRecord &record) { logged << record.message; });
    icon.refresh();
    EXPECT_EQ(icon.state().kind, Kind::placeholder);
    EXPECT_TRUE(logged.contains(QStringLiteral("Error rendering sync icon: no list sync service")))
        << logged.join(QLatin1Char('\n')).toStdString();
}

} // namespace kestrine
