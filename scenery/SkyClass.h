#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/objectmodel/DBObject.h"

class ProjectClass;
class TextureClass;
class TZvOpenGL;

// The scene's sky: day and night colours, the fog settings, two layers of cloud quads and a
// six-faced box of pictures drawn around the eye.
class SkyClass : public DBObjectClass {
    ZV_DECLARE_CLASS(SkyClass)
public:
    // Faces in the order of the box: front, left, back, right, up, down.
    enum FaceType { faceFront = 1, faceLeft, faceBack, faceRight, faceUp, faceDown };
    static constexpr int32_t BoxHalfSide = 5000;
    // The options window offers 2 to 20; a scene asking for more would spend the frame on clouds.
    static constexpr int32_t MaxDensity = 100;
    static constexpr const char* DefaultTextureName = "_Default_";
    static constexpr std::array<const char*, 7> FaceSuffixes{"", "FT.", "LF.", "BK.", "RT.", "UP.", "DN."};

    // As the scene reader makes it: no cloud texture until the project's set-up finds one.
    explicit SkyClass(TObject* owner);
    // The lower cloud texture is the owning project's Clouds texture of that file name.
    SkyClass(TObject* owner, const std::string& cloudTextureFile);
    ~SkyClass() override;

    int32_t layer1Offset = 0, layer2Offset = 0;
    double layer1Lift = 0, layer2Lift = 0;
    bool changed = false;
    uint32_t colour = 16483878;
    uint32_t nightColour = 0;
    bool twoCloudLayers = false;
    bool smoothSky = true;
    bool compressTexture = false;
    uint32_t layer1List = 0, layer2List = 0;
    uint64_t listContext = 0;
    int32_t height = 800;
    int32_t heightPlusOrMinus = 20;
    int32_t density = 4;
    int32_t randomness = 500;
    int32_t size = 1500;
    TextureClass* lowerCloudTexture = nullptr;
    int32_t cloudTexture = 0;
    ImportPlace cloudTexturePlace;
    int32_t height2 = 1000;
    int32_t heightPlusOrMinus2 = 0;
    int32_t density2 = 4;
    int32_t randomness2 = 500;
    int32_t size2 = 1500;
    TextureClass* upperCloudTexture = nullptr;
    int32_t cloudTexture2 = 0;
    uint8_t fogMode = 2;
    uint32_t fogColour = 11763840;
    double fogDensity = 0.0005;
    double fogStart = 1800;
    double fogEnd = 2700;
    std::string textureName = DefaultTextureName;
    // Places 1 to 6 (FaceType), owned; place 0 unused.
    std::array<std::unique_ptr<TextureClass>, 7> skyTextures;

    void Export(ExportClass&) override {}
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;

    // "Display"/"SmoothSky" and "Display"/"CompressSkyTexture".
    void ReadSettings();

    // The sun's elevation in degrees lies strictly inside the twilight band.
    static bool InTwilight(double elevation);
    // 1 - factor at -5 degrees rising to 1 at 5; only meaningful inside the band.
    static double TwilightTint(double elevation, double factor);
    // The grey the box (factor 0.9, night 0.1) or the clouds (0.8, night 0.2) are drawn in.
    static double Shade(double elevation, bool night, double factor, double nightGrey);

    // One cloud quad: its corner of least x and z, its height and its side.
    struct CloudQuadType {
        int64_t x = 0, z = 0;
        double y = 0;
        int32_t size = 0;
    };
    // The quads of layer 1 or 2. With randomize, each quad draws a new lift and offset, which the
    // layer keeps; otherwise every quad uses the stored ones.
    std::vector<CloudQuadType> LayerQuads(int32_t layer, bool randomize);
    // Which: 1 lower, 2 upper, 3 both. Compiles display lists, or draws at once off-screen.
    void BuildCloudLists(int32_t which, TZvOpenGL& view, bool randomize);
    // The layers in the order the eye's height asks for: from their lists where the view may call
    // them, else drawn at once.
    void DrawClouds(TZvOpenGL& view, double eyeHeight);

    // The set name used for the box's files: textureName when it is a bare name, else the default.
    std::string EffectiveTextureName();
    // The folders searched for the box's files, in order.
    std::vector<std::string> SkyFolders() const;
    // Loads the faces that have no texture yet; the down face only when asked.
    void LoadMissingFaces(bool withDownFace);
    void DrawSkyBox(TZvOpenGL& view);

private:
    ProjectClass* Project() const;
    void BuildLayer(int32_t layer, TZvOpenGL& view, bool randomize);
    // The layers of `which`, each into its list when compiling, else drawn at once.
    void DrawLayers(int32_t which, TZvOpenGL& view, bool randomize, bool compile);
    // The last name that was refused, so that each is logged once and not on every frame.
    std::optional<std::string> refusedName_;
};
