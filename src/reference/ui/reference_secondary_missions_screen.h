#pragma once

#include "reference/ui/reference_widgets.h"
#include "rules/reference/reference_mission_records.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace kestrine {

class ReferencePageFrame;

// The secondary missions of the reference tab's game: the fixed missions and the tactical deck,
// each an expandable tile with its objectives, scoring by mode and actions.
class ReferenceSecondaryMissionsScreen final : public QWidget
{
    Q_OBJECT

public:
    ReferenceSecondaryMissionsScreen(QString highlightMissionId, bool embedded, QWidget *parent = nullptr);

    // "highlightMissionId" of a map; anything else highlights nothing.
    [[nodiscard]] static ReferenceSecondaryMissionsScreen *fromArguments(const QVariant &arguments, bool embedded);
    // The mode heading of a scoring type.
    [[nodiscard]] static QString modeHeading(const QString &scoringType);
    // The badge of a scoring: "<points> VP", with " (max <cap>)" when capped.
    [[nodiscard]] static QString badgeText(const SecondaryScoring &scoring);

    [[nodiscard]] ReferencePageFrame *frame() const { return _frame; }
    [[nodiscard]] CollapsibleCard *highlightedTile() const { return _highlighted; }
    void reload();

private:
    void present(const SecondaryMissionData &data);
    void rebuild();
    QWidget *missionTile(const SecondaryMission &mission);

    QString _highlightMissionId;
    ReferencePageFrame *_frame;
    std::optional<SecondaryMissionData> _data;
    QPointer<CollapsibleCard> _highlighted;
    bool _scrollPending = false;
};

} // namespace kestrine
