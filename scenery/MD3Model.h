#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/SceneBudget.h"

class TStream;
class TextureClass;
class TZvTextureUploader;

// The file header of an "IDP3" mesh, as stored (108 bytes, little-endian).
struct TMD3Header {
    char ID[4] = {};
    int32_t version = 0;
    // The 64-character name and the 4-byte flags word, kept together.
    char fileName[68] = {};
    int32_t numberOfBoneFrames = 0;
    int32_t numberOfLinks = 0;
    int32_t numberOfMeshes = 0;
    int32_t maxSkins = 0;
    int32_t headerLength = 0;
    int32_t tagStart = 0;
    int32_t tagEnd = 0;
    int32_t fileSize = 0;
};

// An attachment point: where a linked mesh sits in one frame.
struct TMD3Tag {
    char name[64] = {};
    float position[3] = {};
    float rotation[3][3] = {};
};

struct TMD3MeshHeader {
    char ID[4] = {};
    char name[68] = {};
    int32_t numberOfMeshFrames = 0;
    int32_t numberOfSkins = 0;
    int32_t numberOfVertexes = 0;
    int32_t numberOfTriangles = 0;
    int32_t triangleStart = 0;
    int32_t headerSize = 0;
    int32_t texVectorStart = 0;
    int32_t vertexStart = 0;
    int32_t meshSize = 0;
};

struct TMD3Vector {
    float x = 0, y = 0, z = 0;
};

struct TMD3TexCoord {
    float s = 0, t = 0;
};

struct TMeshTexture {
    std::string skinName;
    // Place in the player's skin textures.
    int32_t textureIndex = 0;
    ImportPlace textureIndexPlace;
};

// One surface of a mesh. Points and normals hold numberOfVertexes entries per frame, frame by frame.
struct TMesh {
    TMD3MeshHeader meshHeader;
    std::vector<std::array<int32_t, 3>> triangles;
    std::vector<TMD3TexCoord> texCoords;
    std::vector<TMD3Vector> points;
    std::vector<TMD3Vector> normals;
    // 1-based: element 0 stays empty.
    std::vector<TMeshTexture> textureList = std::vector<TMeshTexture>(1);
    // One of the player's skin textures; not owned.
    TextureClass* currentTexture = nullptr;
    // Where the vertex count, the triangles and the size of the texture list were read.
    ImportPlace vertexCountPlace, trianglesPlace, textureListPlace;
};

// The fixed-length text of a header field, up to its first zero character.
std::string MD3FieldText(const char* field, size_t size);

// One animated mesh of a character, with the meshes hung on its tags.
class TMD3Model : public DBObjectClass {
    ZV_DECLARE_CLASS(TMD3Model)
public:
    explicit TMD3Model(TObject* owner);
    ~TMD3Model() override;

    int32_t currentFrame = 0;
    int32_t startFrame = 0;
    int32_t endFrame = 0;
    int32_t nextFrame = 0;
    int32_t FPS = 0;
    float fraction = 0;
    std::string MD3name;
    TMD3Header header;
    // Frame by frame, numberOfLinks tags each.
    std::vector<TMD3Tag> tags;
    std::vector<TMesh> meshes;
    // Per tag, the model attached there; not owned.
    std::vector<TMD3Model*> links;
    double elapsed = 0;
    // What the tags and meshes of the last binary read take, for as long as the model keeps them.
    SceneMemoryHold meshMemory;
    // Where the counts that the data must agree with were read.
    ImportPlace boneFramesPlace, linksPlace, startFramePlace, endFramePlace;

    void Export(ExportClass& writer) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;

    // Reads binary mesh data; EImportError when it contradicts itself.
    void LoadFromStream(TStream& stream, const std::string& name);
    void LinkModel(const std::string& tagName, TMD3Model* model);
    void Animate(double dT);
    // The view may be none when only the bounds are measured.
    void DrawMeshes(TZvTextureUploader* view, bool boundsOnly);
    void DrawLinked(TZvTextureUploader* view, TMD3Model& model, bool boundsOnly);
    void SetSkin(TZvTextureUploader& view, const std::string& skinName);
    void LoadSkin(TStream& stream, const std::string& skinName, const std::string& folder);

    // Number of frames the data hold (numberOfBoneFrames is the last frame's index).
    int32_t FrameCount() const { return header.numberOfBoneFrames + 1; }
    // Raises the range error when the data read from a scene contradict each other, said at the count
    // or the data that do not agree.
    void CheckConsistency() const;

private:
    void ImportMeshField(const std::string& name, const ImportIndexList& indices, ImportVariantClass& value);
    bool FrameDrawable(int32_t frame) const;
};
