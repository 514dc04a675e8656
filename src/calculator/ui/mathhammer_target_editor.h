#pragma once

#include "calculator/mathhammer_target_draft.h"

#include "foundation/json.h"

#include <QDialog>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace kestrine {

// What the custom target editor closed with: a deletion, or the edited map.
struct MathhammerTargetEdit final
{
    bool deleted = false;
    std::optional<Json> target;
};

using MathhammerTargetDelete = std::function<QCoro::Task<bool>()>;

// The modal editor of one custom target: its name, model groups, modifiers and keywords. Works on
// a draft and hands back a new map; stores nothing itself.
class MathhammerTargetEditor final : public QDialog
{
public:
    MathhammerTargetEditor(Json target, QString title, QStringList keywords, MathhammerTargetDelete onDelete,
                           QWidget *parent);

    // None when cancelled or dismissed.
    static QCoro::Task<std::optional<MathhammerTargetEdit>> show(QWidget *context, QStringList keywords,
                                                                 MathhammerTargetDelete onDelete, Json target,
                                                                 QString title);

    [[nodiscard]] const std::optional<MathhammerTargetEdit> &edit() const { return _result; }
    [[nodiscard]] const MathhammerTargetDraft &draft() const { return _draft; }
    // Saves, or shows "Invalid Input" and stays open.
    void save();
    void requestDelete();
    // Closes with the deletion when the delete callback answered true and the dialog is open.
    void finishDelete(bool deleted);

private:
    void rebuild();
    QWidget *statFields(int index, QWidget *parent);
    QWidget *groupTile(int index, QWidget *parent);
    QWidget *optionsBlock(QWidget *parent);

    Json _target;
    QStringList _keywordChoices;
    MathhammerTargetDelete _onDelete;
    MathhammerTargetDraft _draft;
    QSet<int> _expanded;
    std::optional<MathhammerTargetEdit> _result;
    QLineEdit *_nameField;
    QWidget *_body = nullptr;
    QVBoxLayout *_bodyLayout = nullptr;
    bool _deleting = false;
};

} // namespace kestrine
