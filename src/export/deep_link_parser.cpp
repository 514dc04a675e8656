#include "export/deep_link_parser.h"

#include "foundation/errors.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>

#include <zlib.h>

namespace kestrine {

namespace {

// Tells an absent key (nullopt) apart from a present but empty one (empty string); the value comes
// back percent-decoded.
std::optional<QString> queryValue(const QUrl &uri, const QString &key)
{
    const QUrlQuery query(uri);
    if (!query.hasQueryItem(key))
        return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QString firstPathSegment(const QUrl &uri)
{
    // Empty parts are skipped, so "/import/" and "import" both give "import"; a path of only
    // slashes gives an empty string.
    const QStringList segments = uri.path().split(u'/', Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.first();
}

// Inflates a zlib stream in chunks, stopping as soon as the output passes the cap.
QByteArray inflateCapped(const QByteArray &input)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw FormatError(QStringLiteral("Import link payload could not be decompressed."));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = uInt(input.size());
    QByteArray out;
    char chunk[16384];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            throw FormatError(QStringLiteral("Import link payload could not be decompressed."));
        }
        // Keeps only the bytes written this round: 16384 minus the space left.
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        // The cap is checked after each chunk, so up to one chunk past 524288 bytes is held before
        // the throw.
        if (out.size() > DeepLinkParser::kMaxInflatedBytes) {
            inflateEnd(&stream);
            throw FormatError(QStringLiteral("Import link payload is too large."));
        }
        // All input used while inflate still had room and had not reached the end means the stream
        // is cut short; this ends the loop without another inflate call on empty input.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            inflateEnd(&stream);
            throw FormatError(QStringLiteral("Import link payload could not be decompressed."));
        }
    }
    inflateEnd(&stream);
    return out;
}

QByteArray decodeBase64Url(const QString &value)
{
    QString normalised = value;
    // Standard-alphabet characters are mapped to the URL-safe ones, so payloads in either form
    // decode.
    normalised.replace(u'+', u'-').replace(u'/', u'_');
    while (normalised.endsWith(u'='))
        normalised.chop(1);
    static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]*$"));
    // A length of 1 mod 4 cannot come from Base64, and an '=' left inside the text fails the
    // alphabet.
    if (!alphabet.match(normalised).hasMatch() || normalised.size() % 4 == 1)
        throw FormatError(QStringLiteral("Import link payload is not valid base64."));
    // Padding is restored, e.g. "abcdef" becomes "abcdef==".
    while (normalised.size() % 4 != 0)
        normalised += u'=';
    auto decoded = QByteArray::fromBase64Encoding(
        normalised.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FormatError(QStringLiteral("Import link payload is not valid base64."));
    return *decoded;
}

} // namespace

bool looksLikeQvForceCode(const QString &text)
{
    // Unanchored, so a code anywhere in longer text counts, e.g. "paste QV12.ab_c here".
    static const QRegularExpression code(QStringLiteral("QV(\\d{1,3})\\.([A-Za-z0-9_-]+)"));
    return code.match(text).hasMatch();
}

DeepLinkParser::DeepLinkParser(QString webDomain)
    : _webDomain(std::move(webDomain))
{
}

bool DeepLinkParser::_addresses(const QUrl &uri, const QString &word) const
{
    const QString scheme = uri.scheme().toLower();
    if (scheme == u"kestrine")
        return uri.host() == word || firstPathSegment(uri) == word;
    if (scheme != u"https")
        return false;
    const QString host = uri.host().toLower();
    // An empty domain turns off every https link; only the host is lower-cased here, so the stored
    // domain must already be lower-case.
    const bool ours = !_webDomain.isEmpty()
        && (host == _webDomain || host == QStringLiteral("www.") + _webDomain);
    return ours && firstPathSegment(uri) == word;
}

std::optional<QString> DeepLinkParser::liveCodeFromUri(const QUrl &uri) const
{
    if (!_addresses(uri, QStringLiteral("live")))
        return std::nullopt;
    // A missing "c", one that trims to nothing and one over 32 characters all give nullopt.
    const QString code = queryValue(uri, QStringLiteral("c")).value_or(QString()).trimmed();
    if (code.isEmpty() || code.size() > kMaxLiveCodeChars)
        return std::nullopt;
    return code;
}

bool DeepLinkParser::isImportUri(const QUrl &uri) const
{
    return _addresses(uri, QStringLiteral("import"));
}

QString DeepLinkParser::importTextFromUri(const QUrl &uri)
{
    const QString force = queryValue(uri, QStringLiteral("qv")).value_or(QString()).trimmed();
    // A present "qv" decides the result: if it is too long or holds no force code the call throws
    // instead of falling back to "d".
    if (!force.isEmpty()) {
        if (force.size() <= kMaxPayloadChars && looksLikeQvForceCode(force))
            return force;
        throw FormatError(QStringLiteral("Import link does not carry a readable force code."));
    }
    const QString data = queryValue(uri, QStringLiteral("d")).value_or(QString());
    if (data.isEmpty())
        throw FormatError(QStringLiteral("Import link is missing its list payload."));
    // The length is checked before any decoding, bounding the Base64 and inflate work.
    if (data.size() > kMaxPayloadChars)
        throw FormatError(QStringLiteral("Import link payload is too large."));
    const QByteArray inflated = inflateCapped(decodeBase64Url(data));
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder(inflated);
    if (decoder.hasError())
        throw FormatError(QStringLiteral("Import link payload is not valid UTF-8 text."));
    return text;
}

std::optional<QString> DeepLinkParser::listNameFromUri(const QUrl &uri)
{
    const QString name = queryValue(uri, QStringLiteral("listname")).value_or(QString()).trimmed();
    if (name.isEmpty() || name.size() > kMaxListNameChars)
        return std::nullopt;
    return name;
}

std::optional<QString> DeepLinkParser::sourceOf(const QUrl &uri)
{
    // Unlike the other readers, the value is not trimmed, and a present empty "src" gives an empty
    // string rather than nullopt.
    return queryValue(uri, QStringLiteral("src"));
}

} // namespace kestrine
