#include "export/deep_link_parser.h"

#include "foundation/errors.h"

#include <QUrlQuery>

#include <zlib.h>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

QByteArray zlibOf(const QByteArray &bytes)
{
    // compressBound gives the worst-case compressed size, so the buffer can hold any result;
    // compress then rewrites size to the real length, which truncate uses to drop the unused tail.
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(bytes.constData()),
             uLong(bytes.size()));
    out.truncate(qsizetype(size));
    return out;
}

QString payloadOf(const QByteArray &bytes)
{
    // URL-safe alphabet with the trailing '=' left off; the payload test derives the standard and
    // padded spellings from this form.
    return QString::fromLatin1(zlibOf(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl importLink(const QString &d, const QString &extra = {})
{
    return QUrl(QStringLiteral("kestrine://import?d=") + d + extra);
}

// The message of the format error, or "" when the text was read.
QString failureOf(const QUrl &uri)
{
    try {
        // The decoded text is thrown away; only whether a FormatError is thrown matters. Any other
        // exception type passes through and fails the test.
        static_cast<void>(DeepLinkParser::importTextFromUri(uri));
        return {};
    } catch (const FormatError &error) {
        return error.message();
    }
}

// Built with the web domain, which isImportUri and liveCodeFromUri consult as members;
// importTextFromUri and listNameFromUri are called statically and do not use it.
const DeepLinkParser parser(QStringLiteral("kestrine.app"));

TEST(DeepLinkParser, TargetsAreAddressedByHostOrFirstSegmentOrOurWebDomain)
{
    struct Case
    {
        const char *link;
        bool import;
    } cases[] = {
        {"kestrine://import?d=x", true},
        {"kestrine://anything/import?d=x", true},
        {"kestrine:/import", true},
        {"https://kestrine.app/import?d=x", true},
        {"https://WWW.Kestrine.app/import?d=x", true},
        {"https://kestrine.app.evil.test/import?d=x", false},
        {"https://other.test/import?d=x", false},
        {"http://kestrine.app/import?d=x", false},
        {"ftp://import/import", false},
        {"kestrine://live/import", true},
        {"kestrine://live/other", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(parser.isImportUri(QUrl(QString::fromLatin1(c.link))), c.import);
    }
}

TEST(DeepLinkParser, LiveCodesAreTrimmedAndAtMostThirtyTwoCharacters)
{
    EXPECT_EQ(parser.liveCodeFromUri(QUrl(QStringLiteral("kestrine://live?c=ABCD"))), QStringLiteral("ABCD"));
    EXPECT_EQ(parser.liveCodeFromUri(QUrl(QStringLiteral("https://kestrine.app/live?c=%20WXYZ%20"))),
              QStringLiteral("WXYZ"));
    EXPECT_FALSE(parser.liveCodeFromUri(QUrl(QStringLiteral("kestrine://live?c=%20%20"))));
    // 33 characters are rejected while 32 are accepted, so the bound is inclusive at 32.
    EXPECT_FALSE(parser.liveCodeFromUri(QUrl(QStringLiteral("kestrine://live?c=") + QString(33, u'A'))));
    EXPECT_TRUE(parser.liveCodeFromUri(QUrl(QStringLiteral("kestrine://live?c=") + QString(32, u'A'))));
    // A code is only read from a live target, even when the c parameter is present.
    EXPECT_FALSE(parser.liveCodeFromUri(QUrl(QStringLiteral("kestrine://import?c=ABCD"))));
}

TEST(DeepLinkParser, PayloadsDecodeInEveryBase64SpellingAndForceCodesWin)
{
    const QString text = QStringLiteral("Dynasty - Necrons (565 Points)\n• 5x Gauss blaster ~?>");
    const QString url = payloadOf(text.toUtf8());
    QString standard = url;
    // Turns the URL-safe spelling into the standard alphabet so that the same bytes can be tried
    // in every spelling.
    standard.replace(u'-', u'+').replace(u'_', u'/');
    // Pads to a multiple of four: a 22-character string gets (4 - 22 % 4) % 4 = 2 '=' signs, and a
    // 24-character one gets none.
    const QString padded = standard + QString((4 - standard.size() % 4) % 4, u'=');
    // URL-safe unpadded, standard padded with percent-encoding so '+', '/' and '=' survive the
    // query, and standard padded as raw text; all three must decode to the same text.
    for (const QString &d : {url, QString::fromLatin1(QUrl::toPercentEncoding(padded)), padded}) {
        SCOPED_TRACE(d.toStdString());
        EXPECT_EQ(DeepLinkParser::importTextFromUri(importLink(d)), text);
    }
    // A qv parameter holding a force code wins over the decoded payload, while a qv of only a
    // space is ignored and the payload's text is returned.
    EXPECT_EQ(DeepLinkParser::importTextFromUri(importLink(url, QStringLiteral("&qv=QV12.abc_DEF"))),
              QStringLiteral("QV12.abc_DEF"));
    EXPECT_EQ(DeepLinkParser::importTextFromUri(importLink(url, QStringLiteral("&qv=%20"))), text);
}

TEST(DeepLinkParser, EveryBadPayloadGivesItsOwnMessage)
{
    // One character over the 65,536-character limit on the encoded payload.
    const QString tooLong = QString(65537, u'A');
    QString exactly = payloadOf(QByteArray("x"));
    // A real payload padded with 'A' up to exactly 65,536 characters, so the length check is hit
    // at its boundary while the stream still decodes.
    exactly += QString(65536 - exactly.size(), u'A');
    // Each case pairs a link with its expected message, or an empty string when the text must be
    // read. Inflated output of 524,288 bytes is accepted and 524,289 is rejected, and a force code
    // over 65,536 characters is not read as one.
    struct Case
    {
        const char *name;
        QUrl uri;
        QString message;
    } cases[] = {
        {"no payload", QUrl(QStringLiteral("kestrine://import?listname=x")), QStringLiteral("Import link is missing its list payload.")},
        {"empty payload", importLink(QString()), QStringLiteral("Import link is missing its list payload.")},
        {"not a force code", importLink(QStringLiteral("x"), QStringLiteral("&qv=hello")),
         QStringLiteral("Import link does not carry a readable force code.")},
        {"long force code", importLink(QStringLiteral("x"), QStringLiteral("&qv=QV1.") + QString(65536, u'a')),
         QStringLiteral("Import link does not carry a readable force code.")},
        {"one char over", importLink(tooLong), QStringLiteral("Import link payload is too large.")},
        {"not base64", importLink(QStringLiteral("ab$d")), QStringLiteral("Import link payload is not valid base64.")},
        {"not zlib", importLink(QStringLiteral("aGVsbG8")), QStringLiteral("Import link payload could not be decompressed.")},
        {"inflates too far", importLink(payloadOf(QByteArray(524289, 'a'))), QStringLiteral("Import link payload is too large.")},
        {"not utf-8", importLink(payloadOf(QByteArray("\xff\xfe\xfd"))), QStringLiteral("Import link payload is not valid UTF-8 text.")},
        {"just fits", importLink(payloadOf(QByteArray(524288, 'a'))), QString()},
        // Exactly 65,536 characters are read; the bytes after the stream's end are ignored.
        {"exactly the limit", importLink(exactly), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(c.uri), c.message);
    }
}

TEST(DeepLinkParser, ListNamesOfOneToTwoHundredCharactersAreKept)
{
    EXPECT_EQ(DeepLinkParser::listNameFromUri(QUrl(QStringLiteral("kestrine://import?listname=%20My%20List%20"))),
              QStringLiteral("My List"));
    // 200 characters are kept while 201 are rejected, and an empty name gives nothing.
    EXPECT_TRUE(DeepLinkParser::listNameFromUri(QUrl(QStringLiteral("kestrine://import?listname=") + QString(200, u'n'))));
    EXPECT_FALSE(DeepLinkParser::listNameFromUri(QUrl(QStringLiteral("kestrine://import?listname=") + QString(201, u'n'))));
    EXPECT_FALSE(DeepLinkParser::listNameFromUri(QUrl(QStringLiteral("kestrine://import?listname="))));
}

TEST(DeepLinkParser, ForceCodesAreFoundInsideText)
{
    // The code is found inside surrounding text; the cases show that four digits after QV, or
    // nothing after the dot, are not accepted.
    EXPECT_TRUE(looksLikeQvForceCode(QStringLiteral("see QV3.a-b_c here")));
    EXPECT_FALSE(looksLikeQvForceCode(QStringLiteral("QV1234.abc")));
    EXPECT_FALSE(looksLikeQvForceCode(QStringLiteral("QV1.")));
}

} // namespace
} // namespace kestrine::test
