#pragma once

#include "dice/mathhammer_keywords.h"
#include "gamedata/selection.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace kestrine {

class MathhammerScreenModel;

// Asks what a keyword takes: its value, anti keyword, stage and the targets it applies against.
class WeaponKeywordPrompt final : public QDialog
{
public:
    explicit WeaponKeywordPrompt(WeaponKeywordSpec spec, QWidget *parent = nullptr);

    // The formatted keyword once "Add" closed the prompt.
    [[nodiscard]] const std::optional<QString> &keyword() const { return _keyword; }
    [[nodiscard]] QPushButton *addButton() const { return _add; }
    [[nodiscard]] QComboBox *valueBox() const { return _value; }
    [[nodiscard]] QComboBox *antiBox() const { return _anti; }
    [[nodiscard]] QComboBox *stageBox() const { return _stage; }
    [[nodiscard]] QComboBox *restrictionBox() const { return _restriction; }
    // Ticks or unticks one target tag.
    void toggleTag(const QString &tag);

private:
    void refresh();

    WeaponKeywordSpec _spec;
    std::optional<QString> _keyword;
    QStringList _tags;
    QComboBox *_value = nullptr;
    QComboBox *_anti = nullptr;
    QComboBox *_stage = nullptr;
    QComboBox *_restriction = nullptr;
    QWidget *_tagBox = nullptr;
    QPushButton *_add = nullptr;
};

// "Weapon Keywords" of one weapon: the added keywords, deletable, and every keyword the engine
// understands for the weapon's own range. Stays open so several can be added in a row.
class WeaponKeywordsDialog final : public QDialog
{
public:
    WeaponKeywordsDialog(MathhammerScreenModel &model, ProfilePtr profile, QWidget *parent = nullptr);

    // The chip label of a spec: its name, with " N" for a count, "Anti-X N+" for Anti.
    [[nodiscard]] static QString chipLabel(const WeaponKeywordSpec &spec);
    // Adds one keyword as the chip of that name does; keywords with values open the prompt.
    void choose(const WeaponKeywordSpec &spec);

private:
    void refresh();
    void add(const QString &keyword);

    QPointer<MathhammerScreenModel> _model;
    ProfilePtr _profile;
    QWidget *_added;
};

[[nodiscard]] bool isWeaponRanged(const Profile &profile);
void openWeaponKeywordsDialog(MathhammerScreenModel &model, const ProfilePtr &profile, QWidget *window);

} // namespace kestrine
