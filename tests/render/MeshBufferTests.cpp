/*
 * Tests mesh buffers and vertex formats on a live OpenGL context. The cases cover how a registry
 * builds formats from attribute masks, when mesh buffers keep or replace their OpenGL buffers, and
 * how oversized byte counts are refused. They also draw meshes and read the pixels back.
 * MeshBufferTest takes the global registry once the base fixture's context is up. MeshDrawTest
 * adds an 8x8 colour target that it binds, fits the viewport to and clears to black before each
 * test, and releases afterwards.
 */
#include "render/MeshBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graph/ValueTypes.h"
#include "render/Textures.h"
#include "render/VertexFormat.h"
#include "tests/support/GLContext.h"
#include "tests/support/LogCapture.h"

namespace {

class MeshBufferTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // When the base SetUp fails fatally, gtest skips the test body, so registry stays null
        // only for tests that never run.
        if (!HasFatalFailure()) registry = TheVertexFormatRegistry;
    }
    VertexFormatRegistry* registry = nullptr;
};

TEST_F(MeshBufferTest, FormatsLayAttributesOutInBitOrder) {
    struct Case {
        uint32_t mask, stride;
        int offsets[4];  // by attribute, -1 when absent
    };
    // Bit i of the mask selects attribute i, and the present attributes are packed in bit order
    // without padding. The cases imply 12 bytes for attributes 0, 2 and 3 and 8 for attribute 1.
    // Mask 6 (bits 1 and 2) puts attribute 1 at 0 and attribute 2 at 8, so the stride is 8 + 12 =
    // 20. Mask 0 still yields a format, with stride 0.
    const Case cases[] = {
        {0, 0, {-1, -1, -1, -1}},   {1, 12, {0, -1, -1, -1}},  {3, 20, {0, 12, -1, -1}},
        {5, 24, {0, -1, 12, -1}},   {6, 20, {-1, 0, 8, -1}},   {7, 32, {0, 12, 20, -1}},
        {8, 12, {-1, -1, -1, 0}},   {15, 44, {0, 12, 20, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const VertexFormat* format = registry->GetFormat(c.mask);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->stride, c.stride);
        EXPECT_EQ(format->mask, c.mask);
        for (int a = 0; a < kVertexAttributeCount; ++a) {
            if (c.offsets[a] < 0) {
                EXPECT_EQ(format->byAttribute[a], nullptr) << a;
            } else {
                ASSERT_NE(format->byAttribute[a], nullptr) << a;
                EXPECT_EQ(format->byAttribute[a]->offset, static_cast<uint32_t>(c.offsets[a])) << a;
            }
        }
        // A second lookup of the same mask returns the same pointer, so the registry builds each
        // format once and keeps it.
        EXPECT_EQ(registry->GetFormat(c.mask), format);
    }
    // The named global formats are the registry's own entries for masks 15 and 3.
    EXPECT_EQ(registry->GetFormat(15), TheVertexFormatPTNT);
    EXPECT_EQ(registry->GetFormat(3), TheVertexFormatPT);

    // Every mask with a bit above 3 is refused.
    for (uint32_t mask : {16u, 17u, 31u, 0x80000000u, 0xFFFFFFFFu}) {
        // A fresh capture per mask, so each refused lookup must log exactly one error of its own.
        LogCapture log;
        EXPECT_EQ(registry->GetFormat(mask), nullptr) << mask;
        EXPECT_EQ(log.CountLevel(kLogError), 1) << mask;
    }
}

TEST_F(MeshBufferTest, BuffersAreRecreatedOnlyWhenASizeChanges) {
    MeshBuffer* mesh = registry->CreateMeshBuffer();
    // Counted after the create, so releasing this buffer must bring the count down by exactly one.
    const size_t count = registry->MeshBufferCount();
    ASSERT_TRUE(mesh->SetFormat(TheVertexFormatPTN, 3));
    const uint32_t first = mesh->vertexBuffer;
    EXPECT_NE(first, 0u);
    // Mask 7 has a 32-byte stride, so 3 vertices take 96 bytes and 4 take 128.
    EXPECT_EQ(mesh->vertexBytes, 96u);
    ASSERT_TRUE(mesh->SetFormat(TheVertexFormatPTN, 3));
    // The same format and count keep the existing buffer name.
    EXPECT_EQ(mesh->vertexBuffer, first);
    ASSERT_TRUE(mesh->SetFormat(TheVertexFormatPTN, 4));
    EXPECT_EQ(mesh->vertexBytes, 128u);
    // A new size replaced the buffer and deleted the old name.
    EXPECT_FALSE(glIsBuffer(first));

    ASSERT_TRUE(mesh->SetIndexCount(6));
    const uint32_t indexBuffer = mesh->indexBuffer;
    EXPECT_NE(indexBuffer, 0u);
    ASSERT_TRUE(mesh->SetIndexCount(6));
    EXPECT_EQ(mesh->indexBuffer, indexBuffer);
    ASSERT_TRUE(mesh->SetIndexCount(0));
    // An index count of zero deletes the index buffer and zeroes its name.
    EXPECT_EQ(mesh->indexBuffer, 0u);
    EXPECT_FALSE(glIsBuffer(indexBuffer));

    // Byte counts beyond 32 bits are refused and change nothing.
    LogCapture log;
    // Mask 15's 44-byte stride times 0x10000000 vertices is 11811160064 bytes. With uint32_t
    // indices, as uploaded below, 0x40000000 indices need exactly 2^32 bytes, one more than a
    // uint32_t holds.
    EXPECT_FALSE(mesh->SetFormat(TheVertexFormatPTNT, 0x10000000u));
    EXPECT_FALSE(mesh->SetIndexCount(0x40000000u));
    // A null format is refused the same way and makes the third logged error.
    EXPECT_FALSE(mesh->SetFormat(nullptr, 1));
    EXPECT_EQ(log.CountLevel(kLogError), 3);
    EXPECT_EQ(mesh->vertexBytes, 128u);
    // None of the refused calls altered the earlier size or format.
    EXPECT_EQ(mesh->format, TheVertexFormatPTN);

    const uint32_t vertexBuffer = mesh->vertexBuffer;
    registry->ReleaseMeshBuffer(mesh);
    EXPECT_EQ(registry->MeshBufferCount(), count - 1);
    EXPECT_FALSE(glIsBuffer(vertexBuffer));
    // Releasing null leaves the count as it was.
    registry->ReleaseMeshBuffer(nullptr);
    EXPECT_EQ(registry->MeshBufferCount(), count - 1);
}

// Draws into a small target and reads the pixels back.
class MeshDrawTest : public MeshBufferTest {
protected:
    static constexpr int kSize = 8;

    // Each draw test renders into its own 8x8 RGBA8 texture, the only colour attachment of a fresh
    // framebuffer. The viewport covers the whole target with depth range 0 to 1, and the colour is
    // cleared to black.
    void SetUp() override {
        MeshBufferTest::SetUp();
        if (HasFatalFailure()) return;
        color = CreateTargetTexture(kSize, kSize, kTextureRGBA8, nullptr, false, false);
        framebuffer = TheOpenGLAPI->CreateFrameBuffer(0, color->glName, 0, false);
        TheOpenGLAPI->SetViewport(0, 0, kSize, kSize, 0, 1);
        TheOpenGLAPI->Clear(true, false, 0x000000);
    }
    void TearDown() override {
        // Leaves no program current before the target and the base fixture are torn down.
        glUseProgram(0);
        TheOpenGLAPI->DeleteFrameBuffer(framebuffer);
        FreeTexture(color);
        MeshBufferTest::TearDown();
    }
    // RGBA bytes of the pixel in column x, row y (row 0 at the bottom).
    std::vector<uint8_t> Pixel(int x, int y) {
        std::vector<uint8_t> rgba(4);
        // glReadPixels reads from the bound read framebuffer, so the target is bound again before
        // each read.
        TheOpenGLAPI->BindFramebuffer(framebuffer);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    Texture* color = nullptr;
    uint32_t framebuffer = 0;
};

// Colour = normal + tangent: the tangent, which a mask-7 mesh lacks, reads
// its constant (0, 0, 0, 1) instead of whatever an earlier mesh left there.
const char* const kVertex = R"(#version 430
in vec3 aPosition;
in vec2 aTexCoord;
in vec3 aNormal;
in vec3 aTangent;
out vec3 vColor;
void main() {
    vColor = aNormal + aTangent + vec3(0.0, aTexCoord.y, 0.0);
    gl_Position = vec4(aPosition, 1.0);
}
)";
const char* const kFragment = R"(#version 430
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

TEST_F(MeshDrawTest, MeshDrawnIntoATargetReadsBackItsPixels) {
    ShaderProgramPtr program = TheOpenGLAPI->CreateShaderFromSource(kVertex, kFragment);
    ASSERT_NE(program, nullptr);
    TheOpenGLAPI->UseProgram(*program, nullptr);

    // First a mask-15 quad over the whole target whose tangent is blue.
    MeshBuffer* full = registry->CreateMeshBuffer();
    // Eleven floats per vertex match mask 15's 44-byte stride: position, texture coordinate,
    // normal and tangent. The tangent (0, 0, 1) gives blue.
    const float fullVertices[4][11] = {
        {-1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {-1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    };
    // Two triangles sharing the diagonal from vertex 1 to vertex 2 cover the whole quad.
    const uint32_t fullIndices[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(full->SetFormat(TheVertexFormatPTNT, 4));
    full->UploadVertices(fullVertices);
    ASSERT_TRUE(full->SetIndexCount(6));
    full->UploadIndices(fullIndices);
    full->Draw(program->attributes, 1, DrawPrimitive::Triangles);
    EXPECT_EQ(Pixel(1, 1), (std::vector<uint8_t>{0, 0, 255, 255}));

    // Then a mask-7 quad over the left half with a red normal,
    // drawn in vertex order (no indices): no blue may leak in from the tangent.
    TheOpenGLAPI->Clear(true, false, 0x000000);
    MeshBuffer* left = registry->CreateMeshBuffer();
    // Eight floats per vertex match mask 7's 32-byte stride. x spans -1 to 0, which covers pixel
    // columns 0 to 3 of the 8.
    const float leftVertices[6][8] = {
        {-1, -1, 0, 0, 0, 1, 0, 0}, {0, -1, 0, 0, 0, 1, 0, 0}, {-1, 1, 0, 0, 0, 1, 0, 0},
        {-1, 1, 0, 0, 0, 1, 0, 0},  {0, -1, 0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 1, 0, 0},
    };
    ASSERT_TRUE(left->SetFormat(TheVertexFormatPTN, 6));
    left->UploadVertices(leftVertices);
    // The buffer keeps a CPU copy of what was uploaded: 6 vertices of 8 floats, 192 bytes.
    EXPECT_EQ(left->vertexData.size(), sizeof(leftVertices));
    TheOpenGLAPI->UseProgram(*program, nullptr);
    left->Draw(program->attributes, 1, DrawPrimitive::Triangles);
    // Column 1 lies in the drawn left half and column 6 in the undrawn right half.
    EXPECT_EQ(Pixel(1, 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(kSize - 2, 4), (std::vector<uint8_t>{0, 0, 0, 255}));

    // Removing the indices of the full quad draws its four vertices in
    // order: one triangle of a quad listed as a strip, the lower left half.
    TheOpenGLAPI->Clear(true, false, 0x000000);
    ASSERT_TRUE(full->SetIndexCount(0));
    // Vertices 0, 1 and 2 form the triangle (-1,-1), (1,-1), (-1,1), and vertex 3 alone starts no
    // second triangle.
    full->Draw(program->attributes, 1, DrawPrimitive::Triangles);
    EXPECT_EQ(Pixel(1, 1), (std::vector<uint8_t>{0, 0, 255, 255}));
    // Pixel (6, 6) centres at (0.625, 0.625) in clip space, above the diagonal x + y = 0, so it
    // stays black. Pixel (1, 1), at (-0.625, -0.625), lies inside the triangle.
    EXPECT_EQ(Pixel(kSize - 2, kSize - 2), (std::vector<uint8_t>{0, 0, 0, 255}));

    registry->ReleaseMeshBuffer(full);
    registry->ReleaseMeshBuffer(left);
}

}  // namespace
