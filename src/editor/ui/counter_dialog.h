#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;

namespace kestrine {

struct CounterEdit
{
    QString name;
    qint64 value = 0;
};

// "Counter": a counter's name and value. "Save" with a blank name shows the error bar "Counter
// name cannot be empty" and keeps the dialog open; otherwise it hands the trimmed name and the
// value (0 when it does not read as a whole number) to the save action and closes.
class CounterEditDialog final : public QDialog
{
    Q_OBJECT

public:
    using SaveAction = std::function<void(const CounterEdit &edit)>;

    CounterEditDialog(const QString &name, qint64 value, SaveAction save, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *nameField() const { return _name; }
    [[nodiscard]] QLineEdit *valueField() const { return _value; }
    // Runs "Save" as its button does.
    void save();

    // The value text read as a whole number with an optional sign; 0 when it is none.
    [[nodiscard]] static qint64 parseValue(const QString &text);

private:
    QLineEdit *_name = nullptr;
    QLineEdit *_value = nullptr;
    SaveAction _save;
};

// Opens the dialog over parent; it deletes itself when closed.
CounterEditDialog *openCounterEditDialog(QWidget *parent, const QString &name, qint64 value,
                                         CounterEditDialog::SaveAction save);

} // namespace kestrine
