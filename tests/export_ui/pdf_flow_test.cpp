/*
 * Checks how renderPdf lays out blocks of fixed-height pieces across pages, and that the QR code
 * view renders once per distinct text. NotedPiece appends the y of each paint to a shared list.
 * The expected lists therefore show where every piece landed, and each drop back to 0 marks a new
 * page.
 */
#include "export/pdf_flow.h"
#include "export/roster_pdf.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// A piece of fixed height that notes where it was painted; y falls back to 0 on a new page.
class NotedPiece final : public PdfPiece
{
public:
    NotedPiece(double h, QList<double> &ys) : _h(h), _ys(ys) {}
    double height(double) const override { return _h; }
    void paint(QPainter &, double, double y, double) const override { _ys.append(y); }

private:
    double _h;
    QList<double> &_ys;
};

PdfBlock blockOf(int pieces, double height, bool keep, QList<double> &ys)
{
    PdfBlock block;
    block.keepTogether = keep;
    for (int i = 0; i < pieces; ++i)
        block.pieces.push_back(std::make_shared<NotedPiece>(height, ys));
    return block;
}

TEST(PdfFlow, KeptBlocksMoveWholeToTheNextPageUnlessTallerThanAPage)
{
    // The usable height, about 777.9 points, holds seven 100-point pieces at y 0 to 600 but not an
    // eighth, and the expected positions below depend on that.
    ASSERT_NEAR(RosterPdf::kContentHeight, 841.8897637795275 - 64, 0.01);
    struct Case
    {
        const char *name;
        bool keep;
        int lastPieces;
        QList<double> ys;
    } cases[] = {
        // Two blocks fill 600 points; the third needs 300 more.
        {"kept block moves", true, 3, {0, 100, 200, 300, 400, 500, 0, 100, 200}},
        {"loose block splits", false, 3, {0, 100, 200, 300, 400, 500, 600, 0, 100}},
        {"too tall block splits", true, 9, {0, 100, 200, 300, 400, 500, 600, 0, 100, 200, 300, 400, 500, 600, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<double> ys;
        // The third block is 300 points tall. When kept, it would end at 900 from y 600, so it
        // starts a new page. When loose, one piece fits at 600 and two spill over. With nine
        // pieces (900 points) it is taller than a page, so even kept it starts at 600 and splits
        // twice.
        const std::vector<PdfBlock> blocks{blockOf(3, 100, c.keep, ys), blockOf(3, 100, c.keep, ys),
                                           blockOf(c.lastPieces, 100, c.keep, ys)};
        const QByteArray pdf = renderPdf(blocks, 32, QStringLiteral("flow"));
        EXPECT_TRUE(pdf.startsWith("%PDF"));
        EXPECT_EQ(ys, c.ys);
    }
}

} // namespace
} // namespace kestrine::test

#include "export/qr_decode.h"
#include "export/ui/qr_code_image.h"

namespace kestrine::test {
namespace {

TEST(QrCodeImage, RendersOncePerTextAndShowsAReadableCode)
{
    QrCodeImage view(QStringLiteral("https://kestrine.app/live?c=ABCD"), 200);
    // Setting the same text again does not render again, so the count stays 1. Only the change to
    // other text raises it, and the view keeps its 200 by 200 size either way.
    view.setText(QStringLiteral("https://kestrine.app/live?c=ABCD"));
    EXPECT_EQ(view.renderCount(), 1);
    EXPECT_EQ(decodeQrImage(view.grab().toImage()), QStringLiteral("https://kestrine.app/live?c=ABCD"));
    view.setText(QStringLiteral("other"));
    EXPECT_EQ(view.renderCount(), 2);
    EXPECT_EQ(view.size(), QSize(200, 200));
}

} // namespace
} // namespace kestrine::test
