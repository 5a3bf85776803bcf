#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "alignment/curves/PiecewiseHermiteCurve.h"
#include "foundation/objectmodel/Visible.h"

class TextureClass;
class TZvOpenGL;
class BackdropClass;

// A point of a panel's ground line and its distance from the panel's start along the band.
struct BackdropPointType {
    ZvPointType point;
    double distance = 0;
};

// One panel of a backdrop, about one texture width long, culled on its own.
class BackdropChunkClass : public VisibleClass {
    ZV_DECLARE_CLASS(BackdropChunkClass)
public:
    explicit BackdropChunkClass(TObject* owner);

    std::vector<BackdropPointType> points{1}; // 1-based
    double height = 0;
    double lift = 0;
    double textureWidth = 0;
    double top = 0;
    double textureOffset = 0;
    TextureClass* texture = nullptr;
    bool moving = false;
    double speed = 0;

    int32_t PointCount() const { return int32_t(points.size()) - 1; }
    void Setup(TextureClass* texture, bool moving, double speed, double textureWidth, double lift,
               double height);
    // The point's height is replaced by the ground's there.
    void AddPoint(const ZvPointType& point, double distance);
    void UpdateBounds() override;
    void MarkVisible(TZvOpenGL* view) override;
    void Draw(TZvOpenGL& view);
    // dT in milliseconds; the offset drifts without bound.
    void AnimateTexture(bool animating, double dT);
};

// A vertical textured panorama band standing on the ground along a curve.
class BackdropClass : public PiecewiseHermiteCurveClass {
    ZV_DECLARE_CLASS(BackdropClass)
public:
    explicit BackdropClass(TObject* owner);
    ~BackdropClass() override;

    // Texture number in the Backdrop category, resolved after loading into sourceTexture.
    int32_t textureIndex = 0;
    ImportPlace texturePlace;
    double height = 20.0;
    double lift = 0;
    bool repeat = true;
    TextureClass* drawingTexture = nullptr;
    std::vector<std::unique_ptr<BackdropChunkClass>> panels{1}; // 1-based
    bool textureMovement = false;
    double textureSpeed = 1.0;
    TextureClass* sourceTexture = nullptr;

    int32_t PanelCount() const { return int32_t(panels.size()) - 1; }
    // No panels when the texture gives no positive, finite width.
    void BuildChunks();

    void GetClickInfo(int32_t knotIndex, int32_t segment, int32_t& tag, DBObjectClass*& owner,
                      int32_t& clickList) override;
    void SetDefaultDrawStyle() override;
    void Export(ExportClass&) override {}
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;

private:
    BackdropChunkClass& NewPanel(double textureWidth);
};
