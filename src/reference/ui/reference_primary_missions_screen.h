#pragma once

#include "reference/layout_image.h"
#include "rules/reference/reference_mission_records.h"

#include <QComboBox>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>



namespace kestrine {

class ReferencePageFrame;

// Both players' primary missions for a chosen pair of force dispositions, with the deployment
// layouts of the pair whose pictures are on the device.
class ReferencePrimaryMissionsScreen final : public QWidget
{
    Q_OBJECT

public:
    struct Arguments
    {
        QString highlightMissionId;
        QString yourDispositionId;
        QString opponentDispositionId;
    };

    ReferencePrimaryMissionsScreen(Arguments arguments, bool embedded, QWidget *parent = nullptr);

    // The three texts of a map; anything else gives none.
    [[nodiscard]] static Arguments argumentsOf(const QVariant &arguments);
    [[nodiscard]] static ReferencePrimaryMissionsScreen *fromArguments(const QVariant &arguments, bool embedded);
    // The friendly and opposing disposition ids to start on.
    [[nodiscard]] static std::pair<QString, QString> initialSelection(const PrimaryMissionData &data,
                                                                     const Arguments &arguments);

    [[nodiscard]] ReferencePageFrame *frame() const { return _frame; }
    [[nodiscard]] QComboBox *yourSelector() const { return _yours; }
    [[nodiscard]] QComboBox *opponentSelector() const { return _opponents; }
    [[nodiscard]] QString selectedYours() const { return _selectedYours; }
    [[nodiscard]] QString selectedOpponents() const { return _selectedOpponents; }
    // The layouts row, while it shows thumbnails.
    [[nodiscard]] QWidget *layoutsRow() const { return _layoutsRow; }
    void select(const QString &yours, const QString &opponents);
    void reload();

private:
    struct LayoutLookup
    {
        QString key;
        bool done = false;
        QList<LayoutImage> layouts;
    };

    void present(const PrimaryMissionData &data);
    void rebuild();
    QWidget *missionBlock(const QString &title, const std::optional<PrimaryMission> &mission);
    QWidget *selector(const QString &label, const QString &selected, bool yours);
    void refreshLayouts();
    void fillLayoutsRow();
    QCoro::Task<> lookUpLayouts(std::shared_ptr<LayoutLookup> lookup, QString yours, QString opponents);
    [[nodiscard]] QString labelFor(const QString &id) const;

    Arguments _arguments;
    ReferencePageFrame *_frame;
    std::optional<PrimaryMissionData> _data;
    QString _selectedYours;
    QString _selectedOpponents;
    std::shared_ptr<LayoutLookup> _lookup;
    QPointer<QWidget> _layoutsHost;
    QPointer<QWidget> _layoutsRow;
    QPointer<QComboBox> _yours;
    QPointer<QComboBox> _opponents;
};

} // namespace kestrine
