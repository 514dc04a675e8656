#pragma once

#include "gamedata/selection.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class QLineEdit;

namespace kestrine {

class MathhammerScreenModel;

// "Edit <characteristic>" of one weapon profile: refuses input the characteristic does not take
// with a message bar and stays open; Save stores the accepted value in the model.
class CharacteristicEditDialog final : public QDialog
{
public:
    CharacteristicEditDialog(MathhammerScreenModel &model, ProfilePtr profile, QString name, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *field() const { return _field; }
    // Stores the field's value and closes; false (still open) when the input is refused.
    bool save();

private:
    QPointer<MathhammerScreenModel> _model;
    ProfilePtr _profile;
    QString _name;
    QLineEdit *_field;
};

// Opens the editor over the window and returns at once.
void openCharacteristicEditor(MathhammerScreenModel &model, const ProfilePtr &profile, const QString &name, QWidget *window);

} // namespace kestrine
