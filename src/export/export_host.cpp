/*
 * Adapts the application controller to the ExportHost interface: ControllerExportHost keeps a
 * reference to it and forwards each query, and exportHostFor wraps one in a shared pointer.
 * prepareListForExport hands a list to the association service when one is registered.
 */
#include "export/export_host.h"

#include "app/app_controller.h"
#include "rules/attachments/association_service.h"

#include "foundation/services.h"

namespace kestrine {

namespace {

class ControllerExportHost final : public ExportHost
{
public:
    explicit ControllerExportHost(AppController &controller)
        : _controller(controller)
    {
    }

    QStringList displayCategoryNames(const ArmyList &list) override
    {
        QStringList names;
        // Without headings the result is an empty list.
        const CategoryHeadings headings = _controller.displayCategoriesFor(&list);
        if (headings) {
            for (const auto &category : *headings)
                names.append(category->name);
        }
        return names;
    }
    QString playerName() override { return _controller.playerName().value(); }
    QString teamName() override { return _controller.teamName().value(); }
    SharedList<SelectionEntryGroup> sharedSelectionEntryGroups() override
    {
        // Game data without shared groups yields an empty list.
        return _controller.sharedSelectionEntryGroups ? *_controller.sharedSelectionEntryGroups
                                                      : SharedList<SelectionEntryGroup>();
    }
    QSet<QString> coreRuleNames() override { return _controller.coreRuleNames; }
    QSet<QString> coreRuleIds() override { return _controller.coreRuleIds; }

private:
    AppController &_controller;
};

} // namespace

std::shared_ptr<ExportHost> exportHostFor(AppController &controller)
{
    return std::make_shared<ControllerExportHost>(controller);
}

ArmyListPtr prepareListForExport(const ArmyListPtr &list)
{
    // tryFind gives null when no association service is registered, and the list then goes out
    // unchanged.
    if (auto *associations = Services::tryFind<AssociationService>())
        return associations->prepareForExport(list);
    return list;
}

} // namespace kestrine
