#pragma once
#include <cstdint>

#include "models/instances/ObjectInstance.h"

// A billboard tree: two crossed textured quads.
class TreeInstanceClass : public ObjectInstanceClass {
    ZV_DECLARE_CLASS(TreeInstanceClass)
public:
    static constexpr int32_t DefaultClickList = 40;

    explicit TreeInstanceClass(TObject* owner) : ObjectInstanceClass(owner) {}
    ~TreeInstanceClass() override;

    double Height = 0;
    int32_t ForestID = 0;

    void UpdateBounds() override;
    void Export(ExportClass& writer) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::string GetDescription() override;
    void Draw(TZvOpenGL* view, bool selected) override;
    void DrawPlan(TZvPaintBox* paintBox, bool selected, int32_t clickList) override;
    virtual void ApplyTransform() {}

    // The grey level of the tree's colour at a sun altitude (degrees), night switch off.
    static double DuskLevel(double sunAltitude);

protected:
    // The texture's base name, as descriptions show it.
    std::string TextureBaseName() const;
};

// A billboard tree beside a road.
class RoadTreeInstanceClass : public TreeInstanceClass {
    ZV_DECLARE_CLASS(RoadTreeInstanceClass)
public:
    explicit RoadTreeInstanceClass(TObject* owner);
    ~RoadTreeInstanceClass() override;

    int32_t Placement = 0;
    double Offset = 0;
    double Rotate = 0;

    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::string GetDescription() override;
    int32_t GetAttachmentKind() const override { return akRoad; }
    void ApplyTransform() override;
};
