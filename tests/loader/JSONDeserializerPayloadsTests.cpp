// The "Texture" and "Static Mesh" payload readers, and the nodes' first
// evaluation that makes their OpenGL objects.
//
// Loading makes no OpenGL call: the payload tests (PayloadLoad) derive from a
// plain fixture and, run on their own as ctest runs every test, load with no
// OpenGL context in the process at all. The evaluation tests (PayloadUpload)
// run on the real headless context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/scene/TextureNode.h"
#include "render/Texture.h"
#include "graph/ValueNode.h"
#include "loader/JSONDeserializer.h"
#include "nodes/scene/StaticMeshNode.h"
#include "render/MeshBuffer.h"
#include "render/VertexFormat.h"
#include "tests/support/GLContext.h"
#include "tests/support/LogCapture.h"

namespace {

// Loading one node entry and looking at it.
struct PayloadDocument {
    // Loads a document holding one node entry (id 3, name "it") and returns that node.
    NodePtr Load(const std::string& entry) {
        // The entry becomes the third element of the nodes array, after a Document (id 1) whose
        // graphs slot holds the Graph (id 2), whose nodes slot holds id 3; only nodes reachable
        // from the Document are collected below, so every entry must keep id 3.
        const std::string text = R"({"nodes": [{"node": "Document", "id": 1, "slots": {"graphs": {"connect": [2]}}},
            {"node": "Graph", "id": 2, "slots": {"nodes": {"connect": [3]}}}, )" + entry + "]}";
        // Stored in the member so the document, and the graph holding the node, outlive this call;
        // each Load drops the fixture's hold on the document from an earlier Load in the same
        // test.
        document = LoadDocument(text.c_str());
        // A document that fails to load gives no node, and the tests stop at their ASSERT_NE.
        if (!document) return nullptr;
        std::vector<NodePtr> nodes;
        // The first collected node named "it" is returned; if the graph does not reach one, the
        // result is null.
        document->CollectUpstream(nodes, true);
        for (const NodePtr& node : nodes)
            if (node->GetName() == "it") return node;
        return nullptr;
    }
    // Entry builders: members is spliced raw into the object after the fixed class, id 3 and name,
    // so each case writes its own JSON members, well-formed or not, and Load can find the node by
    // the name "it".
    static std::string Texture(const std::string& members) {
        return R"({"node": "Texture", "id": 3, "name": "it", )" + members + "}";
    }
    static std::string Mesh(const std::string& members) {
        return R"({"node": "Static Mesh", "id": 3, "name": "it", )" + members + "}";
    }
    static TextureNode& TextureNodeOf(const NodePtr& node) {
        return static_cast<TextureNode&>(*node);
    }
    // A texture node's value points to a Texture*, so GetValue is read as Texture* const*; that
    // pointer is null when the payload was refused at load, and evaluation fills in the same
    // record.
    static const ::Texture* TextureOf(const NodePtr& node) {
        return *static_cast<::Texture* const*>(node->GetValue());
    }
    static StaticMeshNode& MeshNodeOf(const NodePtr& node) { return static_cast<StaticMeshNode&>(*node); }
    // Null until the first evaluation has built the MeshBuffer from the payload.
    static MeshBuffer* MeshOf(const NodePtr& node) { return MeshNodeOf(node).GetMeshBuffer(); }
    // Errors other than the loader's progress lines.
    static int Errors(const LogCapture& log) { return log.CountLevel(kLogError); }
    // Copies raw bytes into a vector so gtest can compare and print them whole.
    static std::vector<uint8_t> Bytes(const uint8_t* data, size_t count) {
        return std::vector<uint8_t>(data, data + count);
    }

    std::shared_ptr<Document> document;
};

class PayloadLoad : public ::testing::Test, protected PayloadDocument {};
class PayloadUpload : public GLTest, protected PayloadDocument {};

// Loading fills only the CPU-side record: glName stays 0 and the node waits in
// ResourceState::Waiting for its first evaluation.
TEST_F(PayloadLoad, TextureAndMeshArriveAsDataInMemory) {
    LogCapture log;
    // Two pixels, bytes blue, green, red, alpha: (10, 20, 30, 40) and (50, 60, 70, 80).
    NodePtr node = Load(Texture(R"("width": 2, "height": 1, "type": "RGBA8", "base64": "ChQeKDI8RlA=")"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Errors(log), 0) << log.All();
    EXPECT_EQ(TextureNodeOf(node).GetState(), ResourceState::Waiting);
    const ::Texture* texture = TextureOf(node);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->glName, 0u);
    EXPECT_EQ(texture->width, 2);
    EXPECT_EQ(texture->height, 1);
    EXPECT_EQ(texture->format, kTextureRGBA8);
    // RGBA8 takes 4 bytes a pixel, so 2 × 1 pixels need 2 · 4 = 8 bytes.
    ASSERT_EQ(texture->byteSize, 8u);
    EXPECT_EQ(Bytes(texture->pixels.get(), 8), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));

    // RGBA16F 4 × 4 takes 128 bytes; extra decoded bytes are ignored. Any
    // size the byte count allows is kept: the node judges OpenGL's limit.
    const std::string base64(176, 'A');  // 132 bytes of zeros
    node = Load(Texture(R"("width": 4, "height": 4, "type": "RGBA16F", "base64": ")" + base64 + "\""));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(TextureOf(node), nullptr);
    EXPECT_EQ(TextureOf(node)->byteSize, 128u);
    EXPECT_EQ(TextureOf(node)->format, kTextureRGBA16F);
    // 100000 × 1 RGBA8 needs 100000 · 4 = 400000 bytes. The empty base64 yields 0, which is logged
    // but still leaves the node Waiting, unlike the malformed members further down, which fail it.
    node = Load(Texture(R"("width": 100000, "height": 1, "type": "RGBA8", "base64": "")"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(TextureNodeOf(node).GetState(), ResourceState::Waiting);
    EXPECT_EQ(log.Count("Node 3: member \"base64\" holds 0 bytes, 400000 needed", kLogError), 1) << log.All();

    // Cleared so the mesh checks count only their own errors, not the short-data error just
    // logged.
    log.Clear();
    std::string numbers;
    // Builds "0.5, 1.5, …, 23.5": 24 distinct values, so the first and last entries also show the
    // order was kept.
    for (int i = 0; i < 24; ++i) numbers += (i ? ", " : "") + std::to_string(i) + ".5";
    // Format 7 sets bits 0, 1 and 2, worth 3 + 2 + 3 = 8 floats a vertex (see the mask test), so 3
    // vertices take the 24 numbers.
    node = Load(Mesh(R"("format": 7, "vertexcount": 3, "vertices": [)" + numbers +
                     R"(], "indices": [2, 1, 0], "indexcount": 3)"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Errors(log), 0) << log.All();
    EXPECT_EQ(MeshNodeOf(node).GetState(), ResourceState::Waiting);
    // A mesh node keeps its parsed payload until evaluation and has no MeshBuffer before then.
    EXPECT_EQ(MeshOf(node), nullptr);
    const MeshPayload* payload = MeshNodeOf(node).GetPayload();
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->formatMask, 7u);
    EXPECT_EQ(payload->vertexCount, 3u);
    ASSERT_EQ(payload->vertices.size(), 24u);
    EXPECT_EQ(payload->vertices[0], 0.5f);
    EXPECT_EQ(payload->vertices[23], 23.5f);
    EXPECT_EQ(payload->indices, (std::vector<uint32_t>{2, 1, 0}));

    // With no "indices" member and so no "indexcount", the mesh loads without error and with an
    // empty index list; format 1 takes 3 floats a vertex, so 2 vertices use the 6 numbers.
    node = Load(Mesh(R"("format": 1, "vertexcount": 2, "vertices": [0, 0, 0, 1, 1, 1])"));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(MeshNodeOf(node).GetPayload(), nullptr);
    EXPECT_TRUE(MeshNodeOf(node).GetPayload()->indices.empty());
    EXPECT_EQ(Errors(log), 0) << log.All();
}

// Evaluation uploads into the record made at load: TextureOf returns the same pointer, now with a
// nonzero glName, and the state turns Ready.
TEST_F(PayloadUpload, FirstEvaluationMakesTheTextureAndItReadsBackInItsChannels) {
    LogCapture log;
    NodePtr node = Load(Texture(R"("width": 2, "height": 1, "type": "RGBA8", "base64": "ChQeKDI8RlA=")"));
    ASSERT_NE(node, nullptr);
    const ::Texture* texture = TextureOf(node);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->glName, 0u);
    node->Evaluate();
    EXPECT_EQ(TextureNodeOf(node).GetState(), ResourceState::Ready);
    EXPECT_EQ(TextureOf(node), texture);  // the same record, now with its texture
    ASSERT_NE(texture->glName, 0u);
    EXPECT_EQ(Errors(log), 0) << log.All();

    // Reads level 0 back as GL_RGBA bytes; the expected values swap the first and third byte of
    // each stored pixel, so the stored bytes are uploaded as blue, green, red, alpha.
    uint8_t rgba[8] = {};
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The texture was bound with direct OpenGL calls that bypass TheOpenGLAPI, so its render state
    // is reset afterwards.
    TheOpenGLAPI->ResetRenderState();
    EXPECT_EQ(Bytes(rgba, 8), (std::vector<uint8_t>{30, 20, 10, 40, 70, 60, 50, 80}));

    // The name is copied first; once both the node and the document are dropped, the OpenGL
    // texture must be deleted, which glIsTexture confirms.
    const uint32_t name = texture->glName;
    node.reset();
    document.reset();
    EXPECT_FALSE(glIsTexture(name));
}

// Loading accepts a width above OpenGL's limit; only evaluation compares it with
// GetMaxTextureSize, fails the node and leaves glName at 0.
TEST_F(PayloadUpload, ATextureLargerThanOpenGLHoldsFailsAtItsEvaluation) {
    const int max = TheOpenGLAPI->GetMaxTextureSize();
    LogCapture log;
    // The pixel data falls far short of the (max + 1) · 4 bytes needed, so loading logs the
    // short-data error that is cleared below.
    NodePtr node = Load(Texture(R"("width": )" + std::to_string(max + 1) +
                                R"(, "height": 1, "type": "RGBA8", "base64": "AAAAAA==")"));
    ASSERT_NE(node, nullptr);
    log.Clear();  // the short pixel data
    node->Evaluate();
    EXPECT_EQ(TextureNodeOf(node).GetState(), ResourceState::Failed);
    ASSERT_NE(TextureOf(node), nullptr);
    EXPECT_EQ(TextureOf(node)->glName, 0u);
    // Exactly one error, the size message carrying the width as given.
    EXPECT_EQ(Errors(log), 1) << log.All();
    EXPECT_EQ(log.Count("Texture \"it\": a " + std::to_string(max + 1) + " x 1 image is larger than this OpenGL holds",
                        kLogError),
              1)
        << log.All();
}

// Checks the mesh on the CPU side of its MeshBuffer and as read back from its OpenGL buffers, then
// checks that releasing the nodes unregisters every buffer made.
TEST_F(PayloadUpload, FirstEvaluationMakesTheMeshWithAndWithoutIndices) {
    LogCapture log;
    // Counting registered mesh buffers shows that none is made at load and that all are gone at
    // the end.
    const size_t buffersBefore = TheVertexFormatRegistry->MeshBufferCount();
    std::string numbers;
    for (int i = 0; i < 24; ++i) numbers += (i ? ", " : "") + std::to_string(i) + ".5";
    NodePtr node = Load(Mesh(R"("format": 7, "vertexcount": 3, "vertices": [)" + numbers +
                             R"(], "indices": [2, 1, 0], "indexcount": 3)"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(TheVertexFormatRegistry->MeshBufferCount(), buffersBefore);  // nothing made while loading
    node->Evaluate();
    EXPECT_EQ(Errors(log), 0) << log.All();
    EXPECT_EQ(MeshNodeOf(node).GetState(), ResourceState::Ready);
    // Upload consumes the payload: it is null afterwards, while the MeshBuffer keeps its own copy
    // of the data.
    EXPECT_EQ(MeshNodeOf(node).GetPayload(), nullptr);
    MeshBuffer* mesh = MeshOf(node);
    ASSERT_NE(mesh, nullptr);
    // Mask 7 resolves to the shared TheVertexFormatPTN object, compared by pointer.
    EXPECT_EQ(mesh->format, TheVertexFormatPTN);
    EXPECT_EQ(mesh->vertexCount, 3u);
    // 3 vertices · 8 floats · 4 bytes = 96.
    EXPECT_EQ(mesh->vertexBytes, 96u);
    ASSERT_EQ(mesh->vertexData.size(), 96u);
    const float* floats = reinterpret_cast<const float*>(mesh->vertexData.data());
    EXPECT_EQ(floats[0], 0.5f);
    EXPECT_EQ(floats[23], 23.5f);
    EXPECT_EQ(mesh->indexCount, 3u);
    ASSERT_NE(mesh->indexBuffer, 0u);
    EXPECT_EQ(mesh->indexData, (std::vector<uint32_t>{2, 1, 0}));

    // What reached OpenGL.
    float gpuVertices[24] = {};
    uint32_t gpuIndices[3] = {};
    glBindBuffer(GL_ARRAY_BUFFER, mesh->vertexBuffer);
    // Reads back the whole 24-float vertex buffer to check what OpenGL holds, not only the CPU
    // copy.
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof gpuVertices, gpuVertices);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Reads the index buffer through GL_COPY_READ_BUFFER, because binding GL_ELEMENT_ARRAY_BUFFER
    // would change the bound vertex array object's state.
    glBindBuffer(GL_COPY_READ_BUFFER, mesh->indexBuffer);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, sizeof gpuIndices, gpuIndices);
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    TheOpenGLAPI->ResetRenderState();
    EXPECT_EQ(gpuVertices[0], 0.5f);
    EXPECT_EQ(gpuVertices[23], 23.5f);
    EXPECT_EQ(std::vector<uint32_t>(gpuIndices, gpuIndices + 3), (std::vector<uint32_t>{2, 1, 0}));

    // Reloading drops the first mesh's node. Without indices no index buffer is made, so
    // indexBuffer and indexCount stay 0.
    node = Load(Mesh(R"("format": 1, "vertexcount": 2, "vertices": [0, 0, 0, 1, 1, 1])"));
    ASSERT_NE(node, nullptr);
    node->Evaluate();
    ASSERT_NE(MeshOf(node), nullptr);
    EXPECT_EQ(MeshOf(node)->indexBuffer, 0u);
    EXPECT_EQ(MeshOf(node)->indexCount, 0u);
    EXPECT_EQ(Errors(log), 0) << log.All();

    // Dropping the node and the document must unregister both meshes, bringing the count back to
    // where it started.
    node.reset();
    document.reset();
    EXPECT_EQ(TheVertexFormatRegistry->MeshBufferCount(), buffersBefore);
}

// Short pixel data is one error but not a failure: the record exists, its 4 decoded bytes come
// first and the missing bytes are zero-filled.
TEST_F(PayloadLoad, ShortPixelDataIsReportedAndZeroFilled) {
    LogCapture log;
    NodePtr node = Load(Texture(R"("width": 2, "height": 1, "type": "RGBA8", "base64": "AQIDBA==")"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(log.Count("Node 3: member \"base64\" holds 4 bytes, 8 needed", kLogError), 1) << log.All();
    EXPECT_EQ(Errors(log), 1);
    const ::Texture* texture = TextureOf(node);
    ASSERT_NE(texture, nullptr);
    const uint8_t expected[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(texture->pixels.get(), texture->pixels.get() + 8),
              std::vector<uint8_t>(expected, expected + 8));
}

// Each case is a structural or size error: the node still loads, but in Failed state with no
// Texture record and exactly one error containing the given text.
TEST_F(PayloadLoad, BadTexturePayloadsGetOneErrorAndNoTexture) {
    struct Case {
        std::string members;
        std::string message;
    };
    // Covers negative sizes, size products too large to hold, a fractional width and one past 32
    // bits, missing or non-string members, and type names matched case-sensitively.
    const Case cases[] = {
        {R"("width": -2, "height": 1, "type": "RGBA8", "base64": "")", "a -2 x 1 RGBA8 texture cannot be held"},
        {R"("width": 2, "height": -1, "type": "RGBA8", "base64": "")", "a 2 x -1 RGBA8 texture cannot be held"},
        {R"("width": 65536, "height": 65536, "type": "RGBA32F", "base64": "")", "texture cannot be held"},
        {R"("width": 2147483647, "height": 2147483647, "type": "RGBA32F", "base64": "")", "texture cannot be held"},
        {R"("width": 2.5, "height": 1, "type": "RGBA8", "base64": "")", "member \"width\" is missing or not"},
        {R"("width": 4294967296, "height": 1, "type": "RGBA8", "base64": "")", "member \"width\" is missing or not"},
        {R"("height": 1, "type": "RGBA8", "base64": "")", "member \"width\" is missing"},
        {R"("width": 1, "height": 1, "type": 0, "base64": "")", "member \"type\" is missing or not a string"},
        {R"("width": 1, "height": 1, "type": "RGBA8")", "member \"base64\" is missing or not a string"},
        {R"("width": 1, "height": 1, "type": "RGBA4", "base64": "AAAA")", "Unknown texture type: RGBA4"},
        {R"("width": 1, "height": 1, "type": "rgba8", "base64": "AAAA")", "Unknown texture type: rgba8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        LogCapture log;
        NodePtr node = Load(Texture(c.members));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(TextureOf(node), nullptr);
        EXPECT_EQ(TextureNodeOf(node).GetState(), ResourceState::Failed);
        EXPECT_EQ(Errors(log), 1) << log.All();
        // log.Count matches part of a message, so each case gives only its distinctive piece.
        EXPECT_EQ(log.Count(c.message, kLogError), 1) << log.All();
    }
}

// Each of the 16 masks loads one vertex of all ones and must evaluate, with no error, into a
// format whose mask equals it.
TEST_F(PayloadUpload, EveryCombinationOfTheFourBitsIsAccepted) {
    for (int mask = 0; mask < 16; ++mask) {
        SCOPED_TRACE(mask);
        // Floats a vertex: bit 0 adds 3, bit 1 adds 2, bit 2 adds 3 and bit 3 adds 3; mask 15
        // gives 11, and mask 0 gives 0 with an empty "vertices" array.
        const int floats = ((mask & 1) ? 3 : 0) + ((mask & 2) ? 2 : 0) + ((mask & 4) ? 3 : 0) + ((mask & 8) ? 3 : 0);
        std::string numbers;
        for (int i = 0; i < floats; ++i) numbers += i ? ", 1" : "1";
        LogCapture log;
        NodePtr node = Load(Mesh(R"("format": )" + std::to_string(mask) + R"(, "vertexcount": 1, "vertices": [)" +
                                 numbers + "]"));
        ASSERT_NE(node, nullptr);
        node->Evaluate();
        EXPECT_EQ(Errors(log), 0) << log.All();
        ASSERT_NE(MeshOf(node), nullptr);
        EXPECT_EQ(MeshOf(node)->format->mask, static_cast<uint32_t>(mask));
    }
}

// Unlike short pixel data, every mesh payload error fails the node, keeping no payload and making
// no MeshBuffer.
TEST_F(PayloadLoad, BadMeshPayloadsGetOneErrorAndNoMesh) {
    const std::string nine = R"("vertices": [0, 0, 0, 1, 0, 0, 0, 1, 0])";
    struct Case {
        std::string members;
        std::string message;
    };
    // Format 1 takes 3 floats a vertex, so vertexcount 3 needs 9 numbers, and both too few and too
    // many are refused. With vertexcount 2147483647 only the held count is matched. Indices must
    // lie in 0 .. vertexcount − 1, indexcount must equal the array length, and format may use bits
    // 0 to 3 only, so 16, 17 and −1 fail.
    const Case cases[] = {
        {R"("format": 1, "vertexcount": 3, "vertices": [0, 0, 0, 1, 0, 0, 0, 1])",
         "\"vertices\" holds 8 numbers, 9 needed"},
        {R"("format": 1, "vertexcount": 3, "vertices": [0, 0, 0, 1, 0, 0, 0, 1, 0, 5])",
         "\"vertices\" holds 10 numbers, 9 needed"},
        {R"("format": 1, "vertexcount": 2147483647, "vertices": [0, 0, 0])", "\"vertices\" holds 3 numbers"},
        {R"("format": 1, "vertexcount": -1, )" + nine, "member \"vertexcount\""},
        {R"("format": 1, "vertexcount": 3, "vertices": [0, 0, 0, 1, 0, 0, 0, 1, "x"])",
         "\"vertices\": entry 8 is not a number"},
        {R"("format": 1, "vertexcount": 3, )" + nine + R"(, "indices": [0, 1, 3], "indexcount": 3)",
         "\"indices\": entry 2 is not a vertex index below 3"},
        {R"("format": 1, "vertexcount": 3, )" + nine + R"(, "indices": [0, -1, 2], "indexcount": 3)",
         "\"indices\": entry 1 is not a vertex index below 3"},
        {R"("format": 1, "vertexcount": 3, )" + nine + R"(, "indices": [0, 1, 2], "indexcount": 4)",
         "\"indexcount\" is missing or differs from the 3 entries"},
        {R"("format": 1, "vertexcount": 3, )" + nine + R"(, "indices": [0, 1, 2], "indexcount": 2)",
         "\"indexcount\" is missing or differs from the 3 entries"},
        {R"("format": 1, "vertexcount": 3, )" + nine + R"(, "indices": [0, 1, 2])",
         "\"indexcount\" is missing or differs"},
        {R"("format": 1, "vertexcount": 3, )" + nine + R"(, "indices": 7, "indexcount": 1)",
         "\"indices\" is not an array"},
        {R"("format": 16, "vertexcount": 3, )" + nine, "member \"format\": 16 has bits above bit 3"},
        {R"("format": 17, "vertexcount": 3, )" + nine, "member \"format\": 17 has bits above bit 3"},
        {R"("format": -1, "vertexcount": 3, )" + nine, "member \"format\": -1 has bits above bit 3"},
        {R"("vertexcount": 3, )" + nine, "member \"format\" is missing"},
        {R"("format": 1, "vertexcount": 3)", "member \"vertices\" is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        LogCapture log;
        NodePtr node = Load(Mesh(c.members));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(MeshNodeOf(node).GetState(), ResourceState::Failed);
        EXPECT_EQ(MeshNodeOf(node).GetPayload(), nullptr);
        EXPECT_EQ(MeshOf(node), nullptr);
        EXPECT_EQ(Errors(log), 1) << log.All();
        EXPECT_EQ(log.Count(c.message, kLogError), 1) << log.All();
    }
}

}  // namespace
