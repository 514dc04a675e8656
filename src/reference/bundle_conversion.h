#pragma once

#include "foundation/json.h"

#include <QString>

#include <optional>

namespace kestrine::BundleConversion {

// The address of the first script attribute that names an index bundle ("src=", a quote, a
// quote-free run holding "index" and ending in ".js", a quote), as written.
[[nodiscard]] std::optional<QString> findBundleAddress(const QString &html);
// A bundle address made absolute against the site base (scheme and host, no trailing "/").
[[nodiscard]] QString absoluteBundleAddress(const QString &siteBase, const QString &address);

// The digits after the first "data_version:" marker, or none.
[[nodiscard]] std::optional<QString> findDataVersion(const QString &text);

// The data object of a bundle in JSON form with "data_version" added last. Throws FormatError
// with the failure's text ("Could not find data_version marker", ...); parse errors are logged
// with their context first.
[[nodiscard]] Json tablesFromBundle(const QString &bundle);

// The script object literal converted into JSON text by the fixed text steps; exposed for tests
// and benchmarks.
[[nodiscard]] QString objectLiteralToJson(const QString &literal);

} // namespace kestrine::BundleConversion
