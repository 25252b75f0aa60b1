// A picture copied alone: its own copy, and only when the view names a document.
#include <gtest/gtest.h>

#include "figures/wrap_test_support.h"
#include "lines/image.h"
#include "shapes/shape_manager.h"
#include "tests/support/archive_fixtures.h"

namespace {

class ImageCopy : public archive_fixtures::ScriptFixtures {
protected:
    static void SetUpTestSuite() { WriteFixtures("lines-img/write_fixtures.py"); }
};

TEST_F(ImageCopy, CopiedAloneUsesThePicturesOwnCopy)
{
    wtUi ui;
    kShapeManager layer;
    layer.AddTail(new kImage((dir->path() / "quadrants.png").wstring(), WorldRect{0, 20, 20, 0}));
    kToolContext ctx;
    layer.SelectById(1, ctx);
    wtCanvas canvas(10, 10);
    const DgmScale scale(2, 2, 48.0, 100);

    // No document: taken over, nothing copied.
    EXPECT_TRUE(layer.CopySelectedPicture(canvas.dc.get(), scale));
    EXPECT_TRUE(ui.clipboardDib.empty());
    EXPECT_TRUE(ui.clipboardShapes.empty());

    // The int is no CDossekDoc; only a non-null pointer is needed here, so the copy path under
    // test must not look into the document.
    int doc = 0;
    canvas.dc->m_document = reinterpret_cast<CDossekDoc*>(&doc);
    EXPECT_TRUE(layer.CopySelectedPicture(canvas.dc.get(), scale));
    // A packed DIB starts with a 40-byte BITMAPINFOHEADER, so a size above 40 means that more than
    // a bare header was put there.
    EXPECT_GT(ui.clipboardDib.size(), 40u);
    DgmScale read;
    std::vector<std::unique_ptr<kShape>> shapes;
    // Reading the block back shows that it carries the scale handed to the copy and one shape that
    // is still a picture.
    ReadShapeClipboardBlock(ui.clipboardShapes, read, shapes);
    EXPECT_EQ(read, scale);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_TRUE(dynamic_cast<kImage*>(shapes[0].get()));
}

} // namespace
