/*
 * Checks the texture helpers against a live OpenGL context. Image textures take ownership of
 * caller bytes stored blue, green, red, alpha in four component formats, and read back in red,
 * green, blue, alpha order with repeat wrapping and mipmapped filtering. Target textures keep no
 * pixels and can be multisampled. Sizes or formats the helpers cannot hold are refused with one
 * logged error. Encode builds every format's bytes from the same two float pixels in kPixels, so
 * one set of expected values serves all formats.
 */
#include "render/Textures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graph/ValueTypes.h"
#include "tests/support/GLContext.h"
#include "tests/support/LogCapture.h"

namespace {

class TexturesTest : public GLTest {};

// Two pixels, (red 0.25, green 0.5, blue 0.75, alpha 1) and (1, 0, 0.5, 0),
// in each format's components, stored blue, green, red, alpha.
const float kPixels[2][4] = {{0.25f, 0.5f, 0.75f, 1.0f}, {1.0f, 0.0f, 0.5f, 0.0f}};

// Returns half-precision bits for the few inputs the tests use. kPixels holds only 0, 0.25, 0.5,
// 0.75 and 1, so 1 is the only value that reaches the final return; any other input would get the
// same bits as 1.
uint16_t Half(float v) {
    // Exact for the values above.
    if (v == 0.0f) return 0;
    if (v == 0.25f) return 0x3400;
    if (v == 0.5f) return 0x3800;
    if (v == 0.75f) return 0x3A00;
    return 0x3C00;
}

// Lays out the two pixels as the given format stores them. Each pixel's channels are reordered to
// blue, green, red, alpha. Each channel is then written as 1, 2 or 4 bytes in the host's byte
// order.
std::vector<uint8_t> Encode(int format) {
    std::vector<uint8_t> bytes;
    for (const auto& p : kPixels) {
        const float bgra[4] = {p[2], p[1], p[0], p[3]};
        for (float c : bgra) {
            uint8_t raw[4];
            size_t n = 0;
            if (format == kTextureRGBA8) {
                // Adding 0.5 before the cast rounds to nearest: 0.25 gives 63.75 + 0.5 = 64.25,
                // which truncates to 64.
                raw[0] = static_cast<uint8_t>(c * 255.0f + 0.5f);
                n = 1;
            } else if (format == kTextureRGBA16) {
                const uint16_t v = static_cast<uint16_t>(c * 65535.0f + 0.5f);
                std::memcpy(raw, &v, 2);
                n = 2;
            } else if (format == kTextureRGBA16F) {
                const uint16_t v = Half(c);
                std::memcpy(raw, &v, 2);
                n = 2;
            } else {
                std::memcpy(raw, &c, 4);
                n = 4;
            }
            bytes.insert(bytes.end(), raw, raw + n);
        }
    }
    return bytes;
}

TEST_F(TexturesTest, ImagesUploadedAsBGRAReadBackInTheirChannels) {
    for (int format : {kTextureRGBA8, kTextureRGBA16, kTextureRGBA16F, kTextureRGBA32F}) {
        SCOPED_TRACE(format);
        std::vector<uint8_t> bytes = Encode(format);
        // Two pixels of four channels each: RGBA8 yields 2 × 4 × 1 = 8 bytes, so BytesPerPixel
        // must report 4; the 16-bit formats need 8 and RGBA32F needs 16.
        ASSERT_EQ(bytes.size(), 2u * static_cast<size_t>(BytesPerPixel(format)));
        auto data = std::make_unique<uint8_t[]>(bytes.size());
        std::memcpy(data.get(), bytes.data(), bytes.size());
        // Kept after data is moved from, to show that the texture holds the caller's buffer itself
        // rather than a copy.
        const uint8_t* kept = data.get();

        Texture* texture = CreateImageTexture(2, 1, format, std::move(data));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->pixels.get(), kept);
        EXPECT_EQ(texture->byteSize, bytes.size());
        EXPECT_FALSE(texture->multisampled);

        glBindTexture(GL_TEXTURE_2D, texture->glName);
        float read[8] = {};
        // Reading back as RGBA floats lets one expectation cover every stored format. It also
        // shows the BGRA upload landed in the right channels.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, read);
        // Index i maps to pixel i / 4 and channel i % 4, so i = 6 compares the second pixel's blue
        // with 0.5; the 1/255 tolerance absorbs the RGBA8 rounding.
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(read[i], kPixels[i / 4][i % 4], 1.0f / 255.0f) << i;
        GLint wrap = 0, minFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        EXPECT_EQ(wrap, GL_REPEAT);
        EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);

        const GLuint name = texture->glName;
        FreeTexture(texture);
        // Freeing must delete the OpenGL name as well as the record.
        EXPECT_FALSE(glIsTexture(name));
    }
    // FreeTexture accepts a null texture.
    FreeTexture(nullptr);
}

TEST_F(TexturesTest, TargetTexturesKeepNoPixels) {
    Texture* plain = CreateTargetTexture(32, 16, kTextureRGBA16F, nullptr, false, false);
    Texture* multi = CreateTargetTexture(32, 16, kTextureDepth32F, nullptr, true, false);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(plain->pixels, nullptr);
    EXPECT_EQ(plain->byteSize, 0u);
    EXPECT_TRUE(multi->multisampled);

    GLint width = 0, samples = 0, format = 0, wrap = 0;
    glBindTexture(GL_TEXTURE_2D, plain->glName);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
    EXPECT_EQ(format, GL_RGBA16F);
    // Targets clamp at the edge, whereas image textures repeat.
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, multi->glName);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &samples);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(width, 32);
    EXPECT_GE(samples, 1);  // one asked for; llvmpipe rounds up to its smallest count, 4
    EXPECT_EQ(format, GL_DEPTH_COMPONENT32F);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The binds above went straight to OpenGL, so the layer's own record of the render state is
    // reset before anything uses it again.
    TheOpenGLAPI->ResetRenderState();
    FreeTexture(plain);
    FreeTexture(multi);
}

TEST_F(TexturesTest, SizesOpenGLCannotHoldAreRefused) {
    const int max = TheOpenGLAPI->GetMaxTextureSize();
    ASSERT_GT(max, 0);
    struct Case {
        int width, height, format;
    };
    const Case cases[] = {
        {-1, 4, kTextureRGBA8},
        {4, -1, kTextureRGBA8},
        {max + 1, 1, kTextureRGBA8},
        {1, max + 1, kTextureRGBA8},
        {65536, 65536, kTextureRGBA32F},   // 2^36 bytes: overflows 32 bits
        {46341, 46341, kTextureRGBA8},     // just past 2^31 bytes
        {0x7FFFFFFF, 0x7FFFFFFF, kTextureRGBA32F},
        {4, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " format " << c.format);
        LogCapture log;
        EXPECT_EQ(CreateImageTexture(c.width, c.height, c.format, nullptr), nullptr);
        EXPECT_EQ(log.CountLevel(kLogError), 1) << log.All();
    }
    // An empty image is a valid (if useless) texture.
    Texture* empty = CreateImageTexture(0, 0, kTextureRGBA8, std::make_unique<uint8_t[]>(0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->byteSize, 0u);
    FreeTexture(empty);

    uint32_t bytes = 0;
    EXPECT_TRUE(TextureByteSize(4, 4, kTextureRGBA16F, bytes));
    EXPECT_EQ(bytes, 128u);
    // A zero width is a valid size of zero bytes, not a refusal.
    EXPECT_TRUE(TextureByteSize(0, 7, kTextureRGBA8, bytes));
    EXPECT_EQ(bytes, 0u);
}

}  // namespace
