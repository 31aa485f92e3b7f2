/*
 * Builds procedural meshes through the registry and checks the vertex and index data they produce
 * on Evaluate. It covers the Cube's 24-vertex position, texture, normal and tangent layout for
 * given sizes and at its defaults, and the HalfCube's three faces in position and normal layout.
 * It also checks that a size change marks the cube dirty once and rebuilds into the same buffer.
 * Vertices unpacks a buffer's interleaved vertex bytes into rows of floats, and
 * ExpectClockwiseQuads applies the checks both shapes share to each four-vertex face.
 */
#include "nodes/scene/ProceduralMeshNodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "graph/NodeRegistry.h"
#include "nodes/scene/SceneMath.h"
#include "render/MeshBuffer.h"
#include "render/VertexFormat.h"
#include "tests/support/MessageProbe.h"
#include "tests/support/GLContext.h"

namespace {

using namespace SceneMath;

class ProceduralMeshTest : public GLTest {
protected:
    template <class T>
    std::shared_ptr<T> Make(const char* name) {
        const NodeClass* record = NodeRegistry::Get().FindByName(name);
        EXPECT_NE(record, nullptr) << name;
        return record ? std::dynamic_pointer_cast<T>(record->Create()) : nullptr;
    }
};

// The vertices of a built buffer, as rows of floats.
std::vector<std::vector<float>> Vertices(const MeshBuffer& buffer) {
    // Each row holds stride / 4 floats, copied byte for byte from the packed vertex data.
    const size_t floats = buffer.format->stride / sizeof(float);
    std::vector<std::vector<float>> rows(buffer.vertexCount, std::vector<float>(floats));
    for (uint32_t v = 0; v < buffer.vertexCount; ++v)
        std::memcpy(rows[v].data(), buffer.vertexData.data() + v * buffer.format->stride, buffer.format->stride);
    return rows;
}

Vec3 At(const std::vector<float>& row, uint32_t offsetBytes) {
    // Turns a byte offset from the vertex format into a float index; the three floats there form
    // the vector.
    const size_t i = offsetBytes / sizeof(float);
    return Vec3{row[i], row[i + 1], row[i + 2]};
}

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }

// Shared checks of a mesh made of quads (four vertices per face, one normal
// each): the indices k, k+1, k+2, k+2, k+1, k+3, every vertex on its face's
// plane, and every triangle wound clockwise seen from outside (its
// counterclockwise normal points into the solid).
void ExpectClockwiseQuads(const MeshBuffer& buffer, const std::vector<Vec3>& faceNormals,
                          const std::vector<float>& planeOffsets) {
    const auto rows = Vertices(buffer);
    const uint32_t normalOffset = buffer.format->Element(VertexAttribute::Normal)->offset;
    const uint32_t positionOffset = buffer.format->Element(VertexAttribute::Position)->offset;
    // Every face is two triangles, so it takes six indices.
    ASSERT_EQ(buffer.indexCount, faceNormals.size() * 6);
    for (uint32_t f = 0; f < faceNormals.size(); ++f) {
        SCOPED_TRACE(f);
        const uint32_t k = 4 * f;
        // Face f uses vertices 4f..4f+3; for f = 1 the expected indices are 4, 5, 6, 6, 5, 7.
        const std::vector<uint32_t> expected = {k, k + 1, k + 2, k + 2, k + 1, k + 3};
        EXPECT_EQ(std::vector<uint32_t>(buffer.indexData.begin() + 6 * f, buffer.indexData.begin() + 6 * f + 6),
                  expected);
        std::set<std::vector<float>> corners;
        for (uint32_t v = k; v < k + 4; ++v) {
            EXPECT_EQ(At(rows[v], normalOffset), faceNormals[f]) << "vertex " << v;
            // A position lies on the face's plane when its dot product with the unit normal equals
            // the plane offset.
            EXPECT_FLOAT_EQ(Dot(At(rows[v], positionOffset), faceNormals[f]), planeOffsets[f]) << "vertex " << v;
            const Vec3 p = At(rows[v], positionOffset);
            corners.insert({p.x, p.y, p.z});
        }
        // The set drops duplicate coordinates, so four entries rule out a collapsed face.
        EXPECT_EQ(corners.size(), 4u) << "four distinct corners";
        for (int t = 0; t < 2; ++t) {
            const uint32_t* tri = buffer.indexData.data() + 6 * f + 3 * t;
            const Vec3 a = At(rows[tri[0]], positionOffset), b = At(rows[tri[1]], positionOffset),
                       c = At(rows[tri[2]], positionOffset);
            // A negative dot product means the counterclockwise normal of a, b, c points against
            // the outward face normal, so the triangle is clockwise seen from outside.
            EXPECT_LT(Dot(Cross(Sub(b, a), Sub(c, a)), faceNormals[f]), 0.0f) << "triangle " << t;
        }
    }
}

TEST_F(ProceduralMeshTest, CubeBuildsTwentyFourVerticesOfSixClockwiseFaces) {
    auto cube = Make<CubeMeshNode>("Cube");
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetMeshBuffer(), nullptr);
    // The sizes act as half extents: the faces lie at ±1, ±2 and ±3 on X, Y and Z, as the plane
    // offsets below show.
    cube->sizeX.Default().SetValue(1);
    cube->sizeY.Default().SetValue(2);
    cube->sizeZ.Default().SetValue(3);
    cube->Evaluate();
    const MeshBuffer* buffer = cube->GetMeshBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->format, TheVertexFormatPTNT);
    EXPECT_EQ(buffer->vertexCount, 24u);
    EXPECT_EQ(buffer->indexCount, 36u);

    const std::vector<Vec3> normals = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Faces come in the order +X, -X, +Y, -Y, +Z, -Z.
    ExpectClockwiseQuads(*buffer, normals, {1, 1, 2, 2, 3, 3});

    // Tangents lie in their face, texture coordinates cover the unit square.
    const auto rows = Vertices(*buffer);
    const std::vector<Vec3> tangents = {{0, -1, 0}, {0, -1, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}};
    for (uint32_t v = 0; v < 24; ++v) {
        // In this layout a row has 11 floats: position at 0, texture coordinates at 3 and 4,
        // normal at 5, and tangent from byte 32, which is float 8.
        EXPECT_EQ(At(rows[v], 32), tangents[v / 4]) << v;
        EXPECT_EQ(Dot(tangents[v / 4], normals[v / 4]), 0.0f);
    }
    for (uint32_t f = 0; f < 6; ++f) {
        std::set<std::pair<float, float>> uv;
        // Each face's four corners take the four corners of the unit texture square.
        for (uint32_t v = 4 * f; v < 4 * f + 4; ++v) uv.insert({rows[v][3], rows[v][4]});
        EXPECT_EQ(uv, (std::set<std::pair<float, float>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}})) << f;
    }
    // Spot checks against the layout: the +X face in vertex order, the -Z face's last vertex.
    const std::vector<std::vector<float>> plusX = {
        {1, 2, 3, 0, 0, 1, 0, 0, 0, -1, 0},
        {1, 2, -3, 0, 1, 1, 0, 0, 0, -1, 0},
        {1, -2, 3, 1, 0, 1, 0, 0, 0, -1, 0},
        {1, -2, -3, 1, 1, 1, 0, 0, 0, -1, 0},
    };
    // The +X face starts at (1, 2, 3) and flips Z before Y; u follows -Y and v follows -Z.
    for (int v = 0; v < 4; ++v) EXPECT_EQ(rows[v], plusX[v]) << v;
    EXPECT_EQ(rows[23], (std::vector<float>{-1, -2, -3, 1, 1, 0, 0, -1, -1, 0, 0}));
}

TEST_F(ProceduralMeshTest, CubeAtItsDefaultsCollapsesToTheOrigin) {
    auto cube = Make<CubeMeshNode>("Cube");
    cube->Evaluate();
    const MeshBuffer* buffer = cube->GetMeshBuffer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->vertexCount, 24u);
    // With every size at its default, all 24 positions sit at the origin, while the vertex count
    // stays the same.
    for (const auto& row : Vertices(*buffer)) EXPECT_EQ(At(row, 0), (Vec3{0, 0, 0}));
}

TEST_F(ProceduralMeshTest, SizeChangeDirtiesOnceAndRebuildsTheSameBuffer) {
    auto cube = Make<CubeMeshNode>("Cube");
    auto sizeY = std::dynamic_pointer_cast<FloatNode>(NodeRegistry::Get().FindByName("Float")->Create());
    sizeY->SetValue(1);
    ASSERT_TRUE(cube->sizeY.Connect(sizeY));
    // The probe attaches after the connection and forgets its messages, so only later changes are
    // counted.
    auto probe = ProbeOn<MeshNode>(cube);
    cube->Evaluate();
    MeshBuffer* buffer = cube->GetMeshBuffer();
    ASSERT_NE(buffer, nullptr);
    const uint32_t vertexBuffer = buffer->vertexBuffer;
    const uint32_t indexBuffer = buffer->indexBuffer;
    // Evaluate leaves the node clean.
    EXPECT_TRUE(cube->IsClean());

    sizeY->SetValue(4);
    EXPECT_FALSE(cube->IsClean());
    // A new size marks the cube dirty and tells its dependents once.
    EXPECT_EQ(probe->Count(OutputChanged), 1);
    sizeY->SetValue(5);  // already dirty: nothing more
    EXPECT_EQ(probe->Count(OutputChanged), 1);

    cube->Evaluate();
    // Rebuilding reuses the MeshBuffer and its GL vertex and index buffer names. Vertex 0, the
    // (+X, +Y, +Z) corner, now reads (0, 5, 0), with X and Z still 0.
    EXPECT_EQ(cube->GetMeshBuffer(), buffer);
    EXPECT_EQ(buffer->vertexBuffer, vertexBuffer);
    EXPECT_EQ(buffer->indexBuffer, indexBuffer);
    EXPECT_EQ(At(Vertices(*buffer)[0], 0), (Vec3{0, 5, 0}));

    // A reconnection dirties it as well.
    ASSERT_TRUE(cube->sizeY.Connect(nullptr));
    EXPECT_EQ(probe->Count(OutputChanged), 2);
    cube->Evaluate();
    EXPECT_EQ(At(Vertices(*buffer)[0], 0), (Vec3{0, 0, 0}));

    const size_t count = TheVertexFormatRegistry->MeshBufferCount();
    // The probe holds the cube through its slot, so both must go before the cube and its buffer
    // are destroyed; the count then drops by one.
    probe.reset();
    cube.reset();
    EXPECT_EQ(TheVertexFormatRegistry->MeshBufferCount(), count - 1);
}

TEST_F(ProceduralMeshTest, HalfCubeIsThreeFacesOfTheStandingUnitCube) {
    auto half = Make<HalfCubeMeshNode>("HalfCube");
    ASSERT_NE(half, nullptr);
    // The HalfCube has no inputs.
    EXPECT_TRUE(half->GetNamedSlots().empty());
    half->Evaluate();
    const MeshBuffer* buffer = half->GetMeshBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->format, TheVertexFormatPN);
    EXPECT_EQ(buffer->vertexCount, 12u);
    EXPECT_EQ(buffer->indexCount, 18u);
    // The faces are the top at y = 1, +X at x = 0.5 and +Z at z = 0.5. Together they are three
    // faces of a unit cube standing on y = 0 and centred on the Y axis.
    ExpectClockwiseQuads(*buffer, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, {1, 0.5f, 0.5f});
    for (const auto& row : Vertices(*buffer)) {
        const Vec3 p = At(row, 0);
        EXPECT_TRUE(p.x == 0.5f || p.x == -0.5f);
        EXPECT_TRUE(p.y == 0.0f || p.y == 1.0f);
        EXPECT_TRUE(p.z == 0.5f || p.z == -0.5f);
    }
    const auto rows = Vertices(*buffer);
    // Rows are six floats, position then normal. Vertex 0 is the top face's (0.5, 1, 0.5), vertex
    // 7 the last corner of the +X face, and vertex 9 the second corner of the +Z face.
    EXPECT_EQ(rows[0], (std::vector<float>{0.5f, 1, 0.5f, 0, 1, 0}));
    EXPECT_EQ(rows[7], (std::vector<float>{0.5f, 0, -0.5f, 1, 0, 0}));
    EXPECT_EQ(rows[9], (std::vector<float>{-0.5f, 0, 0.5f, 0, 0, 1}));
}

}  // namespace
