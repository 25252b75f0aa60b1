/*
 * Checks in-memory encoding through real round trips and forced failures. The first test encodes a
 * patterned image, compares the two ToDataUrl overloads with each other and decodes the bare
 * base64 back into an image. The second starves the library of pixels to make the writer itself
 * fail. Both also check that a failed call leaves the caller's text alone.
 */
#include <gtest/gtest.h>

#include <magick/api.h>

#include "capture/image/is_image.h"
#include "platform/xml/base64.h"

TEST(ImageMemory, EncodesToDataUrlsAndBareBase64)
{
    EXPECT_EQ(CISImageEx::TestMemoryRoundTrip(), 0);
    CISImageEx image;
    ASSERT_EQ(image.Allocate(300, 200, 32), 0u);
    for (uint32_t y = 0; y < 200; ++y)
        for (size_t i = 0; i < image.RowSize(); ++i)
            image.Row(y)[i] = uint8_t((i * 131 + y * 71) & 0xFF);  // poorly compressing
    std::vector<uint8_t> png;
    ASSERT_EQ(image.EncodeToMemory(png, 3), 0u);
    ASSERT_FALSE(png.empty());
    std::string url, bare;
    ASSERT_EQ(image.ToDataUrl(url, 3), 0u);
    EXPECT_EQ(url.rfind("data:image/png;base64,", 0), 0u);
    ASSERT_EQ(image.ToDataUrl(bare, 3, ""), 0u);
    // The prefix "data:image/png;base64," is 22 characters long, so the rest of the URL must equal
    // the bare form.
    EXPECT_EQ(url.substr(22), bare);
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(Base64::Decode(bare, decoded));
    CISImageEx back;
    ASSERT_EQ(back.ReadMemory(decoded.data(), decoded.size(), 0), 0u);
    EXPECT_EQ(back.GetWidth(), 300u);
    std::string none;
    EXPECT_NE(image.ToDataUrl(none, 9999), 0u);

    // Nothing written, or a write that fails: 5, and the text stays as it was.
    CISImageEx empty;
    struct Case {
        const CISImageEx* image;
        uint32_t format;
        const char* mime;
    } failing[] = {{&empty, 3, "image/png"}, {&empty, 3, ""}, {&image, 9999, "image/x-none"}};
    for (const Case& c : failing) {
        std::string text = "kept";
        EXPECT_EQ(c.image->ToDataUrl(text, c.format, c.mime), 5u) << c.format << " " << c.mime;
        EXPECT_EQ(text, "kept");
    }
}

TEST(ImageMemory, DataUrlAnswersFiveWhenTheWriterRunsOutOfPixels)
{
    CISImageEx image;
    ASSERT_EQ(image.Allocate(10, 10, 24), 0u);
    for (uint32_t y = 0; y < 10; ++y)
        std::fill_n(image.Row(y), image.RowSize(), uint8_t(0x80));
    std::vector<uint8_t> probe;
    ASSERT_EQ(image.EncodeToMemory(probe, 3), 0u);  // library up, limits set
    const magick_int64_t pixels = GetMagickResourceLimit(PixelsResource);
    // The image has 100 pixels, so a limit of one makes the write fail while the buffer can still
    // be reserved.
    SetMagickResourceLimit(PixelsResource, 1);
    std::vector<uint8_t> bytes;
    const uint32_t encoded = image.EncodeToMemory(bytes, 3);
    std::string text = "kept";
    const uint32_t url = image.ToDataUrl(text, 3, "image/png");
    // The limit holds for the whole process, so it is put back before the results are judged and
    // later tests can encode again.
    SetMagickResourceLimit(PixelsResource, pixels);
    EXPECT_EQ(encoded, 1u);  // the encoder's own code
    EXPECT_EQ(url, 5u);
    EXPECT_EQ(text, "kept");
}
