#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrine {

// A keyword's target restriction: the tags as written, and whether it applies to targets without them.
struct KeywordTargetFilter final
{
    QStringList tags;
    bool negated = false;
};

// A keyword split into its name, its value and its target restriction.
struct QualifiedKeyword final
{
    QString name;
    std::optional<QString> value;
    std::optional<KeywordTargetFilter> filter;

    [[nodiscard]] static std::optional<QualifiedKeyword> parse(const QString &text);
};

// Uses of a single-use pseudo-keyword per stage; `autoCount` uses go where the engine chooses.
struct StageCounts final
{
    int hit = 0;
    int wound = 0;
    int autoCount = 0;
};

enum class WeaponKeywordValueType { none, count, antiThreshold, rerollLevel, stageCount };
enum class KeywordScope { both, rangedOnly, meleeOnly };

QString toString(WeaponKeywordValueType type);
QString toString(KeywordScope scope);

// One keyword the calculator offers for adding to a weapon.
struct WeaponKeywordSpec final
{
    QString name;
    WeaponKeywordValueType valueType;
    KeywordScope scope;
    bool allowsTargetFilter;

    [[nodiscard]] QString format(std::optional<int> value = std::nullopt,
        std::optional<QString> antiKeyword = std::nullopt, std::optional<int> stage = std::nullopt,
        const QStringList &targetTags = {}, bool targetNegated = false) const;
};

// Reading of weapon keyword texts, shared by both dice engines.
class MathhammerKeywords final
{
public:
    MathhammerKeywords() = delete;

    [[nodiscard]] static std::optional<QString> strongestValuedKeyword(const QStringList &keywords, const QString &name);
    [[nodiscard]] static double averageValue(const QString &text);
    [[nodiscard]] static std::optional<double> perFiveModelsValue(const QStringList &keywords, const QString &name);
    [[nodiscard]] static int weaponRerollLevel(const QStringList &keywords, bool forHits);
    [[nodiscard]] static StageCounts stageCounts(const QStringList &keywords, const QString &name);
    [[nodiscard]] static QStringList resolveTargetRestricted(const QStringList &keywords, const QStringList &targetKeywords);
    [[nodiscard]] static QString normalizeTag(const QString &text);
    [[nodiscard]] static const QStringList &unitKeywords();
    [[nodiscard]] static const std::vector<WeaponKeywordSpec> &weaponKeywordTable();
    [[nodiscard]] static std::vector<WeaponKeywordSpec> weaponKeywordsFor(bool isRanged);
    [[nodiscard]] static QString rerollKeyword(const QString &name, int level);
};

} // namespace kestrine
