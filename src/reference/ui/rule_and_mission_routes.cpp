/*
 * Registers four reference pages with ReferencePageTable. Each route gets two builders: a
 * full-screen page built with embedded false and wrapped in a MobileNavigationGuard, and an
 * embedded page returned with its title as a ReferencePageRecord. The core rules and Chapter
 * Approved records take their titles from the built page, while both mission records use fixed
 * titles. Registration happens only when registerRuleAndMissionPages is called.
 */
#include "reference/ui/rule_and_mission_routes.h"

#include "reference/ui/reference_chapter_approved_screen.h"
#include "reference/ui/reference_core_rules_screen.h"
#include "reference/ui/reference_pane.h"
#include "reference/ui/reference_primary_missions_screen.h"
#include "reference/ui/reference_secondary_missions_screen.h"

#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "shell/ui/mobile_navigation_guard.h"

namespace kestrine {

namespace {

// Wraps the page in a guard for its route; the guard's callback goes back one step through
// NavigationService.
QWidget *guarded(QWidget *page, const QString &route)
{
    return new MobileNavigationGuard(page, [] { NavigationService::back(); }, route);
}

} // namespace

void registerRuleAndMissionPages()
{
    ReferencePageTable::provide(
        routes::referenceCoreRules,
        [](const RouteRequest &request) {
            // The full-screen builder passes embedded false; the record builder below passes true.
            return guarded(ReferenceCoreRulesScreen::fromArguments(request.arguments, false), routes::referenceCoreRules);
        },
        [](const QVariant &arguments) -> std::optional<ReferencePageRecord> {
            // The record's title is read from the page that the arguments built.
            auto *page = ReferenceCoreRulesScreen::fromArguments(arguments, true);
            return ReferencePageRecord{page, page->title()};
        });
    ReferencePageTable::provide(
        routes::referenceChapterApproved,
        [](const RouteRequest &request) {
            return guarded(ReferenceChapterApprovedScreen::fromArguments(request.arguments, false),
                           routes::referenceChapterApproved);
        },
        [](const QVariant &arguments) -> std::optional<ReferencePageRecord> {
            auto *page = ReferenceChapterApprovedScreen::fromArguments(arguments, true);
            return ReferencePageRecord{page, page->title()};
        });
    ReferencePageTable::provide(
        routes::referenceMissions,
        [](const RouteRequest &request) {
            // The same two-builder pattern as above, for the primary missions route.
            return guarded(ReferencePrimaryMissionsScreen::fromArguments(request.arguments, false),
                           routes::referenceMissions);
        },
        [](const QVariant &arguments) -> std::optional<ReferencePageRecord> {
            // The embedded mission page's record gets a fixed title instead of one read from the
            // page.
            return ReferencePageRecord{ReferencePrimaryMissionsScreen::fromArguments(arguments, true),
                                       QStringLiteral("Primary Missions")};
        });
    ReferencePageTable::provide(
        routes::referenceSecondaryMissions,
        [](const RouteRequest &request) {
            return guarded(ReferenceSecondaryMissionsScreen::fromArguments(request.arguments, false),
                           routes::referenceSecondaryMissions);
        },
        [](const QVariant &arguments) -> std::optional<ReferencePageRecord> {
            // The secondary missions record also uses a fixed title.
            return ReferencePageRecord{ReferenceSecondaryMissionsScreen::fromArguments(arguments, true),
                                       QStringLiteral("Secondary Missions")};
        });
}

} // namespace kestrine
