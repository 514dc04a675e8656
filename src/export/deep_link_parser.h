#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kestrine {

// What an incoming link means: links of the "kestrine" scheme and https links of the product's
// web domain address the words "import" and "live". Stateless.
class DeepLinkParser final
{
public:
    static constexpr int kMaxPayloadChars = 65536;
    static constexpr int kMaxInflatedBytes = 524288;
    static constexpr int kMaxListNameChars = 200;
    static constexpr int kMaxLiveCodeChars = 32;

    // webDomain: the product's web host, lower-cased.
    explicit DeepLinkParser(QString webDomain);

    // The game code of a live link with a "c" of 1 to 32 characters after trimming.
    [[nodiscard]] std::optional<QString> liveCodeFromUri(const QUrl &uri) const;
    [[nodiscard]] bool isImportUri(const QUrl &uri) const;
    // The list text or force code; throws FormatError with the user-facing reason.
    [[nodiscard]] static QString importTextFromUri(const QUrl &uri);
    [[nodiscard]] static std::optional<QString> listNameFromUri(const QUrl &uri);
    [[nodiscard]] static std::optional<QString> sourceOf(const QUrl &uri);

private:
    [[nodiscard]] bool _addresses(const QUrl &uri, const QString &word) const;

    QString _webDomain;
};

// A Quorvane force code occurs in the text.
[[nodiscard]] bool looksLikeQvForceCode(const QString &text);

} // namespace kestrine
