#pragma once

#include "rules/reference/reference_records.h"

#include <QSet>
#include <QWidget>

#include <functional>

namespace kestrine {

// One checkable chip per game phase that occurs among the stratagems; nothing (no height) when
// fewer than two occur. A tap reports the phase key.
class StratagemPhaseFilter final : public QWidget
{
    Q_OBJECT
public:
    StratagemPhaseFilter(const QList<Stratagem> &stratagems, const QSet<QString> &selected,
                         std::function<void(const QString &)> onToggle, QWidget *parent = nullptr);
};

} // namespace kestrine
