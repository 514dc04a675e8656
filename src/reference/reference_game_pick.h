#pragma once

#include "app/app_services.h"
#include "foundation/rx.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrine {

// One game system the reference tab's title can switch to.
struct ReferenceGameChoice final
{
    QString systemId;
    QString label;
    QString cacheKey;
};

// The reference tab's game choice, kept in the preference "referenceGamePick". Registered as
// ReferenceGameSelection.
class ReferenceGamePick final : public ReferenceGameSelection
{
public:
    [[nodiscard]] const Rx<QString> &picked() const override { return _picked; }
    // A text sets the choice without writing it; anything else is ignored.
    void restore(const Json &value) override;
    // Sets and stores a different id; the same id changes nothing.
    void pick(const QString &systemId) override;
    void clear() override { pick(QString()); }

private:
    Rx<QString> _picked{QString()};
};

namespace ReferenceGameChoices {

// The part after the last "_", else "main".
[[nodiscard]] QString branchOf(const QString &systemId);
[[nodiscard]] bool isReleased(const QString &systemId);
// One choice per cache key of the installed systems that have a reference, the main branch
// winning, 40k first; empty unless two games are installed.
[[nodiscard]] QList<ReferenceGameChoice> choices(const QStringList &installedSystemIds);

} // namespace ReferenceGameChoices

} // namespace kestrine
