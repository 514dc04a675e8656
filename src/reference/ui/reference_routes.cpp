/*
 * Registers the reference tab's routes. The faction list is registered as the tab's root. The
 * faction, detachment and unit pages get both full and embedded builders, and the rule and mission
 * pages come from registerRuleAndMissionPages. A ReferencePaneEntries service is installed for
 * other screens' datasheet panes. Full detail pages are wrapped in a MobileNavigationGuard whose
 * action navigates back, and each embedded builder returns its page together with the title used
 * for its pane.
 */
#include "reference/ui/reference_routes.h"

#include "reference/ui/catalogue_unit_detail_screen.h"
#include "reference/ui/detachment_detail_screen.h"
#include "reference/ui/faction_detail_screen.h"
#include "reference/ui/faction_list_screen.h"
#include "reference/ui/reference_pane.h"
#include "reference/ui/reference_unit_detail_screen.h"
#include "reference/ui/rule_and_mission_routes.h"
#include "reference/ui/subfaction_host_views.h"

#include "foundation/services.h"
#include "shell/navigation_service.h"
#include "shell/route_names.h"
#include "shell/ui/mobile_navigation_guard.h"
#include "uikit/datasheet_follow.h"

namespace kestrine {

namespace {

// The reference pages as the roster editor's and the viewer's datasheet panes take them.
class ReferencePaneRegistry final : public ReferencePaneEntries
{
public:
    // Passes a null link, so entries in these panes get no search scope.
    PaneClaims referencePaneClaims(const QString &tab) const override { return kestrine::referencePaneClaims(nullptr, tab); }
    PaneEntryPtr referencePaneEntry(const QString &route, const QVariant &arguments) const override
    {
        // A route outside the table gives a null entry rather than a prompt entry.
        if (!ReferencePageTable::routes().contains(route))
            return nullptr;
        return kestrine::referencePaneEntry(route, arguments);
    }
};

QWidget *guarded(QWidget *page, const QString &route)
{
    // A null page stays null instead of being wrapped in a guard.
    return page ? new MobileNavigationGuard(page, [] { NavigationService::back(); }, route) : nullptr;
}

} // namespace

void registerReferenceRoutes()
{
    RoutePages::provide(routes::reference, [](const RouteRequest &request) -> QWidget * {
        // The root list's guard gets an empty action, while the detail pages' guards navigate
        // back.
        return new MobileNavigationGuard(ReferenceFactionListScreen::fromArguments(request.arguments), [] {},
                                         routes::reference, [] { return false; });
    });
    ReferencePageTable::provide(
        routes::referenceFaction,
        [](const RouteRequest &request) {
            return guarded(ReferenceFactionDetailScreen::fromArguments(request.arguments, false), routes::referenceFaction);
        },
        [](const QVariant &arguments) -> std::optional<ReferencePageRecord> {
            auto *page = ReferenceFactionDetailScreen::fromArguments(arguments, true);
            // A null page from fromArguments gives no record, so the pane shows its prompt.
            if (!page)
                return std::nullopt;
            return ReferencePageRecord{page, page->factionName()};
        });
    ReferencePageTable::provide(
        routes::referenceDetachment,
        [](const RouteRequest &request) {
            return guarded(ReferenceDetachmentDetailScreen::fromArguments(request.arguments, false),
                           routes::referenceDetachment);
        },
        [](const QVariant &arguments) -> std::optional<ReferencePageRecord> {
            auto *page = ReferenceDetachmentDetailScreen::fromArguments(arguments, true);
            if (!page)
                return std::nullopt;
            return ReferencePageRecord{page, page->arguments().detachmentName};
        });
    registerRuleAndMissionPages();
    ReferencePageTable::provide(
        routes::referenceUnit,
        [](const RouteRequest &request) -> QWidget * {
            const std::optional<UnitPageArguments> parsed = UnitPageArguments::of(request.arguments);
            // Unit arguments that fail to parse give no page.
            return parsed ? guarded(referenceUnitScreenFor(parsed->unit, parsed->initialQuery, false), routes::referenceUnit)
                          : nullptr;
        },
        [](const QVariant &arguments) -> std::optional<ReferencePageRecord> {
            const std::optional<UnitPageArguments> parsed = UnitPageArguments::of(arguments);
            if (!parsed)
                return std::nullopt;
            // The unit's name is the pane title. A null page here still gives a record, and
            // referencePaneEntry turns it into a prompt.
            return ReferencePageRecord{referenceUnitScreenFor(parsed->unit, parsed->initialQuery, true),
                                       parsed->unit.name};
        });
    // replace swaps out any earlier ReferencePaneEntries registration.
    Services::replace<ReferencePaneEntries>(std::make_shared<ReferencePaneRegistry>());
    registerSubfactionHostViews();
}

} // namespace kestrine
