#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "alignment/curves/PiecewiseHermiteCurve.h"
#include "foundation/objectmodel/ObjectList.h"
#include "foundation/plugins/PluginInterfaces.h"

class TextureClass;
class TexturePixelBufferClass;
class TZvOpenGL;
struct ReflectionRegion;

// A shoreline as plug-ins see it. The order of the operations is part of the interface.
class IZvShoreline : public IZvDBObject {
public:
    static constexpr TGUID IID{0x3F0C5B7E, 0x91A2, 0x4D6B, {0xB3, 0x18, 0x5E, 0x07, 0xC2, 0x4A, 0x9D, 0x26}};
    virtual std::string GetShorelineName() = 0;

protected:
    ~IZvShoreline() = default;
};

// A closed curve around a flat sea: the water at one height, with drifting waves and, where the view
// can render off-screen, the scene mirrored in it.
class ShorelineClass : public PiecewiseHermiteCurveClass, public IZvShoreline {
    ZV_DECLARE_CLASS(ShorelineClass)
public:
    explicit ShorelineClass(TObject* owner);
    ~ShorelineClass() override;

    static constexpr int32_t DefaultWaveTextureSize = 50;
    static constexpr std::array<float, 4> DefaultColour{0.65f, 0.75f, 1.0f, 0.9f};
    static constexpr int32_t ReflectionBufferSize = 1024;
    // Off, every reflection is drawn whole: tests compare the pictures.
    static inline bool narrowReflections = true;

    float heightAboveSeaLevel = 0;
    bool heightSet = false;
    int32_t pickNumber = 0;
    std::unique_ptr<TexturePixelBufferClass> reflectionBuffer;
    // The mirrored camera of the last reflection, rows as MultiplyMatrix composes them.
    float reflectionMatrix[4][4] = {};
    uint32_t reflectionTexture = 0;
    double waveOffset = 0;
    // Negative: allocated, not compiled yet.
    int32_t displayList = 0;
    // The context the list was made in; it is called only there.
    uint64_t listContext = 0;
    bool visible = false;
    int32_t passValue = 0;
    TextureClass* waveTexture = nullptr;
    int32_t waveTextureSize = DefaultWaveTextureSize;
    bool waveTextureStill = false;
    // Colour and opacity of the water.
    std::array<float, 4> waterColour = DefaultColour;
    int32_t waveTextureIndex = 0;
    ImportPlace waveTexturePlace;

    void MarkVisible(TZvOpenGL* view) override;
    void UpdateBounds() override;
    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void SetVertex(int32_t i, const ZvPointType& point) override;
    void SetClosed(bool flag) override;
    void GetClickInfo(int32_t knotIndex, int32_t segment, int32_t& tag, DBObjectClass*& owner,
                      int32_t& clickList) override;
    void SetDefaultDrawStyle() override;
    int32_t Draw3D(TZvOpenGL& view, int32_t firstName) override;
    // The water is drawn by Draw3D, which knows the view; the knots have no markers.
    void DrawCurveLines3D(bool) override {}
    void DrawKnot3D(PiecewiseHermiteCurveKnotClass&, bool, double) override {}

    void SetHeightAboveSeaLevel(float height);
    // dT in milliseconds.
    void AnimateWaves(double dT);
    void FreeGLResources(TZvOpenGL& view);

    // The water in its colour, or its blue outline in wire-frame; takes one pick name.
    void DrawWater(TZvOpenGL& view, int32_t& pickCounter);
    // Renders the mirrored scene into the reflection buffer and points unit 0's texture matrix at it;
    // false when no buffer could be had.
    bool RenderReflection(TZvOpenGL& view);
    // The drift of the wave texture, in texture repeats along x and z.
    void WaveShift(double& u, double& v) const;

    // IZvShoreline
    std::string GetShorelineName() override { return FriendlyName; }
    ZV_FORWARD_IZVDBOBJECT(DBObjectClass)

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    // The corners of the water's outline, each once, at height 0.
    std::vector<ZvPointType> SurfaceOutline() const;
    void DrawSurface(TZvOpenGL& view, bool withReflection);
    // Onto the current matrix: the water's (x, 0, z) to where the mirrored camera saw it on the image.
    void LoadReflectionTextureMatrix(const TZvOpenGL& view) const;
    // The part of the reflection image that the water in the view's frustum reads.
    ReflectionRegion ReadRegion(const TZvOpenGL& view) const;
    void DrawMirroredScene(TZvOpenGL& view, const ReflectionRegion& region);
    bool waveKeysRead_ = false;
};

class ShorelineListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(ShorelineListClass)
public:
    explicit ShorelineListClass(bool ownsObjects);
    ShorelineClass* Items(int32_t i) const { return static_cast<ShorelineClass*>(GetItem(i)); }
};
