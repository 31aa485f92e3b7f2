/*
 * Builds the geometry of the two procedural meshes on the CPU and hands it to a mesh buffer from
 * the vertex format registry. CubeMeshNode::Operate expands the six face records into 24 vertices
 * of 11 floats each, scaling every corner sign by its half-extent. HalfCubeMeshNode uploads a
 * fixed 12-vertex table instead. Both use index lists generated at compile time by QuadIndices and
 * go through ProceduralMeshNode::Build, which creates the buffer once and refills it on every
 * rebuild. HandleMessage clears the shared `clean` flag so that the next evaluation runs Operate
 * again.
 */
#include "nodes/scene/ProceduralMeshNodes.h"

#include "graph/NodeRegistry.h"
#include "render/MeshBuffer.h"
#include "render/VertexFormat.h"

namespace {

const SlotName kSizeXName = InternSlotName("SizeX");
const SlotName kSizeYName = InternSlotName("SizeY");
const SlotName kSizeZName = InternSlotName("SizeZ");

// One face of the cube: its normal, tangent, the signs of its four corners
// and their texture coordinates, in vertex order.
struct CubeFace {
    float normal[3];
    float tangent[3];
    float corners[4][3];
    float texCoords[4][2];
};

const CubeFace kCubeFaces[6] = {
    {{1, 0, 0}, {0, -1, 0}, {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
    {{-1, 0, 0}, {0, -1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, -1}, {-1, -1, 1}}, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
    {{0, 1, 0}, {-1, 0, 0}, {{1, 1, 1}, {-1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    {{0, -1, 0}, {-1, 0, 0}, {{1, -1, -1}, {-1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}, {{0, 1}, {1, 1}, {0, 0}, {1, 0}}},
    {{0, 0, 1}, {-1, 0, 0}, {{1, -1, 1}, {-1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}, {{0, 1}, {1, 1}, {0, 0}, {1, 0}}},
    {{0, 0, -1}, {-1, 0, 0}, {{1, 1, -1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
};

// Two triangles per face of four vertices: k, k+1, k+2, k+2, k+1, k+3.
template <uint32_t FaceCount>
struct QuadIndices {
    // Six indices per face: FaceCount 6 gives 36 values, matching CubeMeshNode::kIndexCount, and
    // FaceCount 3 gives 18, matching the half cube.
    uint32_t values[FaceCount * 6];
    constexpr QuadIndices() : values() {
        for (uint32_t f = 0; f < FaceCount; ++f) {
            const uint32_t k = 4 * f;
            // For face 1, k = 4 gives 4, 5, 6, 6, 5, 7; the two triangles share the edge from
            // vertex 5 to vertex 6.
            const uint32_t quad[6] = {k, k + 1, k + 2, k + 2, k + 1, k + 3};
            for (uint32_t i = 0; i < 6; ++i) values[6 * f + i] = quad[i];
        }
    }
};
constexpr QuadIndices<6> kCubeIndices;
constexpr QuadIndices<3> kHalfCubeIndices;

// Each row holds a position followed by a normal. Rows come in groups of four with one normal per
// group (+Y, +X, +Z), so the same quad index pattern fits.
const float kHalfCubeVertices[HalfCubeMeshNode::kVertexCount][HalfCubeMeshNode::kFloatsPerVertex] = {
    {0.5f, 1, 0.5f, 0, 1, 0},  {-0.5f, 1, 0.5f, 0, 1, 0}, {0.5f, 1, -0.5f, 0, 1, 0}, {-0.5f, 1, -0.5f, 0, 1, 0},
    {0.5f, 1, 0.5f, 1, 0, 0},  {0.5f, 1, -0.5f, 1, 0, 0}, {0.5f, 0, 0.5f, 1, 0, 0},  {0.5f, 0, -0.5f, 1, 0, 0},
    {0.5f, 0, 0.5f, 0, 0, 1},  {-0.5f, 0, 0.5f, 0, 0, 1}, {0.5f, 1, 0.5f, 0, 0, 1},  {-0.5f, 1, 0.5f, 0, 0, 1},
};

}  // namespace

void ProceduralMeshNode::HandleMessage(const Message& message) {
    // Every other message kind is ignored here.
    if (message.kind != SlotConnectionChanged && message.kind != ValueChanged) return;
    // An already dirty node stays silent, so dependents hear only the first change before the next
    // evaluation.
    if (!clean) return;
    clean = false;
    NotifyDependents(OutputChanged);
}

void ProceduralMeshNode::Build(const VertexFormat* format, const float* vertices, uint32_t vertexCount,
                               const uint32_t* indices, uint32_t indexCount) {
    // Without a registry nothing is built and the buffer pointer keeps its old value; a node that
    // never built one reports Empty.
    if (TheVertexFormatRegistry == nullptr) return;
    if (meshBuffer == nullptr) meshBuffer = TheVertexFormatRegistry->CreateMeshBuffer();
    // If the format is refused, neither vertices nor indices are uploaded, but the created buffer
    // is kept for the next attempt.
    if (!meshBuffer->SetFormat(format, vertexCount)) return;
    meshBuffer->UploadVertices(vertices);
    if (!meshBuffer->SetIndexCount(indexCount)) return;
    meshBuffer->UploadIndices(indices);
}

CubeMeshNode::CubeMeshNode()
    : sizeX(this, kSizeXName, {.input = true, .named = true}, 0, 1),
      sizeY(this, kSizeYName, {.input = true, .named = true}, 0, 1),
      sizeZ(this, kSizeZName, {.input = true, .named = true}, 0, 1) {}

void CubeMeshNode::Operate() {
    const float size[3] = {sizeX.Get(), sizeY.Get(), sizeZ.Get()};
    float vertices[kVertexCount][kFloatsPerVertex];
    for (int f = 0; f < 6; ++f) {
        const CubeFace& face = kCubeFaces[f];
        for (int corner = 0; corner < 4; ++corner) {
            float* v = vertices[4 * f + corner];
            // Example: face 0, corner 1 has signs (1, 1, -1); with sizes (2, 3, 4) the position
            // becomes (2, 3, -4).
            for (int i = 0; i < 3; ++i) v[i] = face.corners[corner][i] * size[i];
            v[3] = face.texCoords[corner][0];
            v[4] = face.texCoords[corner][1];
            for (int i = 0; i < 3; ++i) v[5 + i] = face.normal[i];
            for (int i = 0; i < 3; ++i) v[8 + i] = face.tangent[i];
        }
    }
    // The vertex array lives on the stack and is uploaded during this call, so it need not outlive
    // Operate.
    Build(TheVertexFormatPTNT, &vertices[0][0], kVertexCount, kCubeIndices.values, kIndexCount);
}

void HalfCubeMeshNode::Operate() {
    // There are no inputs here, so every rebuild uploads the same data.
    Build(TheVertexFormatPN, &kHalfCubeVertices[0][0], kVertexCount, kHalfCubeIndices.values, kIndexCount);
}
