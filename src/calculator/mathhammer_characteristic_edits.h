#pragma once

#include <QString>

#include <optional>

namespace kestrine::characteristic_edits {

// The message that refuses an edited characteristic, none when the input is accepted.
[[nodiscard]] std::optional<QString> validate(const QString &name, const QString &text);
// The stored form of an accepted input.
[[nodiscard]] QString process(const QString &name, const QString &text);
// What the editor's field starts with: a Range without its inch mark, else the value itself.
[[nodiscard]] QString editorStartText(const QString &name, const QString &current);
// A Range cell: "Melee", the first run of digits with an inch mark, or the trimmed value.
[[nodiscard]] QString formatRangeDisplay(const QString &value);

} // namespace kestrine::characteristic_edits
