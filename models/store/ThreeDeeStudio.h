#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "models/store/MeshStore.h"
#include "models/store/TransparentPolygons.h"

#include <functional>

class TBitmap;
class TextureClass;
class SoundClass;
class TZvTextureUploader;
class TZvOpenGL;

// Terrain height at a plan position, set by the terrain; none: the ground is at 0.
extern double (*ModelTerrainHeightAt)(double x, double z);

// One group: a mesh with one material.
struct MeshGroupType {
    std::string Name;
    int32_t Colour = 0; // Windows colour value, red in the low byte
    bool UseColour = false;
    bool Invisible = false;
    int32_t Shininess = 0;
    bool Transparent = false;
    int32_t Transparentness = 0;
    int32_t TextureIndexOf = 0;
    int32_t TextureIndex = 0;
    int32_t Texture2IndexOf = 0;
    int32_t Texture2Index = 0;
    bool Texture3DS = false;
    bool Use3DSTextureCoordinates = false;
    TextureClass* Texture = nullptr;
    TextureClass* Texture2 = nullptr;
    bool Blend = false;
    bool BlackIsTransparent = false;
    bool OnlyAtNight = false;
    double TextureScaleX = 0, TextureScaleY = 0;
    int32_t TextureRotate = 0;
    bool TextureStretch = false;
    double Dx = 0, Dy = 0;
    int32_t PolygonIndexOf = 0;
    int32_t SmoothAngle = 0;
    bool Smooth = false;
    int32_t HierarchyIndex = 0;
    double Minimum[3] = {0, 0, 0};
    double Maximum[3] = {0, 0, 0};
    std::vector<int32_t> LegacyPolygonIndices;
    // Where the hierarchy index and the polygon list were read, and under which of the list's keys.
    ImportPlace HierarchyIndexPlace, LegacyPolygonsPlace;
    const char* LegacyPolygonsKey = "group.index";
    SignalModels SignalType = SignalModels::_NotSignalModel;
    CarLightModels CarLightType = CarLightModels::_NotLightModel;
};

// One way a hierarchy node can move.
struct HierarchyMovementType {
    std::string Name;
    int32_t ID = 0;
    uint8_t Action = 0; // 0 rotate, 1 translate
    uint8_t Axis = 0;   // 0 custom, 1 x, 2 y, 3 z
    ZvPointType AxisVector;
    ZvPointType UnitAxis;
    uint8_t About = 0;
    ZvPointType AboutPoint;
    double CurrentAmount = 0;
};
using HierarchyMovementArrayType = std::vector<HierarchyMovementType>;

struct GroupHierarchyType {
    std::string Name;
    int32_t Parent = 0;
    std::vector<int32_t> Children;
    // Where the parent and the size of the child list were read.
    ImportPlace ParentPlace, ChildrenPlace;
    double Minimum[3] = {0, 0, 0};
    double Maximum[3] = {0, 0, 0};
    HierarchyMovementArrayType Movements;
    int32_t DisplayList = 0;
    bool NightState = false;
};
using GroupHierarchyArrayType = std::vector<GroupHierarchyType>;

struct CommandActionType {
    CommandActionType();
    ~CommandActionType();
    CommandActionType(CommandActionType&&) noexcept;
    CommandActionType& operator=(CommandActionType&&) noexcept;

    int32_t ID = 0;
    int32_t MovementID = 0;
    HierarchyMovementType* Movement = nullptr; // in the owner's own hierarchy copy
    uint8_t Start = 0;                         // 0 now, 1 after
    std::string IDsString;
    std::vector<int32_t> IDs;
    uint8_t AmountType = 0;
    double Amount = 0;
    double Speed = 0;
    std::string SoundFile;
    std::unique_ptr<SoundClass> Sound;
    bool Active = false;
    bool Finished = false;
    double Progress = 0;
};
using CommandActionArrayType = std::vector<CommandActionType>;

struct CommandType {
    int32_t ID = 0;
    std::string Name;
    int32_t MaxActionID = 0;
    CommandActionArrayType Actions;
    bool Running = false;
    bool AutoRepeat = false;
    double Argument = 0;
};
using CommandArrayType = std::vector<CommandType>;

// Command names bound to the keys 'A'..'Z'.
using KeyCommandType = std::array<std::string, 26>;

// One polygon of the old per-polygon format, kept only while its model is read.
struct LegacyPolygonType {
    float Normal[3] = {0, 0, 0};
    ZvPointType Vertex[3];
    double TextureCoordinate[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    int32_t ColourIndex = 0;
    int32_t Colour = 0;
    bool UseColour = false;
    bool Invisible = false;
    int32_t Shininess = 0;
    int32_t TextureIndexOf = 0;
    TextureClass* Texture = nullptr;
    double TextureScale = 0;
    int32_t TextureRotate = 0;
    bool TextureStretch = false;
    double Dx = 0, Dy = 0;
};
extern std::vector<LegacyPolygonType> LegacyPolygons;

// Held to these while a model is read.
namespace ModelLimits {
constexpr int32_t MaxGroups = 100000;
constexpr int32_t MaxNodes = 10000;
constexpr int32_t MaxListSize = 10000; // children, movements, commands, actions, waited-for IDs, textures
constexpr int32_t MaxLegacyPolygons = 1000000;
} // namespace ModelLimits

// Display names of the enumerations, as models are edited and described.
const char* ModelGroupName(ModelGroupType g); // singular
const char* ModelGroupPluralName(ModelGroupType g);
const char* MovementActionName(uint8_t action); // empty for other values
const char* MovementAxisName(uint8_t axis);
const char* ActionStartName(uint8_t start);
// Amount-type names; rotations name the endless kinds clockwise and anticlockwise.
const char* AmountTypeName(uint8_t amountType, bool rotation);
const char* SpecialActionName(int32_t movementID); // empty for a movement ID that is not special
// Name of a pivot code for an axis, empty where the table names nothing.
std::string PivotName(int32_t code, uint8_t axis);

// Lamp masks of signal heads and car lights.
void SetSignalLampBits(uint16_t& mask, int32_t head, SignalCommandType state);
void SetCarLightBits(uint16_t& mask, int32_t command);

class ThreeDeeStudioClass;
// Texture coordinates of corner k (0..2) of a triangle of group g, before dx and dy.
void ModelCornerTexCoord(const ThreeDeeStudioClass& model, const MeshGroupType& g, const MeshPolygonType& tri,
                         const MeshVertexArrayType& verts, int k, double& s, double& t);

// The model as plug-ins see it. The order of the operations is part of the interface.
class IZvModel : public IZvDBObject {
public:
    static constexpr TGUID IID{0x680639C8, 0xF6B9, 0x41EF, {0x8B, 0x2B, 0x6B, 0x27, 0x6B, 0xF6, 0x90, 0x36}};
    virtual TBitmap* GetBitmap() = 0;
    virtual void GetName(std::string& name) = 0;
    virtual void GetMinimum(ZvPointType& point) = 0;
    virtual void GetMaximum(ZvPointType& point) = 0;
    virtual ModelGroupType GetModelGroup() = 0;
    virtual int32_t GetGroupCount() = 0;
    virtual void LoadTextures(TZvOpenGL* view) = 0;
    virtual void DrawAt(TZvOpenGL* view, bool uploadTextures, const ZvPointType& point) = 0;
    virtual void DrawGroup(TZvOpenGL* view, int32_t group) = 0;
    virtual void PlaceOriginAtBase() = 0;
    virtual void PlaceOriginAtCentre() = 0;
    virtual void ScaleGeometry(double factor) = 0;
    virtual void RotateAboutX(double angle) = 0;
    virtual void RotateAboutY(double angle) = 0;
    virtual void RotateAboutZ(double angle) = 0;
    virtual void MoveGeometry(const ZvPointType& point) = 0;
    virtual void GetGroupName(int32_t group, std::string& name) = 0;
    virtual SignalModels GetGroupSignalType(int32_t group) = 0;
    virtual void SetGroupSignalType(int32_t group, SignalModels value) = 0;
    virtual void SetSignalLight(int32_t head, SignalCommandType state) = 0;
    virtual CarLightModels GetGroupCarLightType(int32_t group) = 0;
    virtual void SetGroupCarLightType(int32_t group, CarLightModels value) = 0;
    virtual void SetCarLight(int32_t command) = 0;
    virtual void ClearLamps() = 0;
    virtual void ExportTo3DS() = 0;

protected:
    ~IZvModel() = default;
};

// One 3D model of the project.
class ThreeDeeStudioClass : public DBObjectClass, public IZvModel {
    ZV_DECLARE_CLASS(ThreeDeeStudioClass)
public:
    explicit ThreeDeeStudioClass(TObject* owner);
    ~ThreeDeeStudioClass() override;

    uint16_t LampMask = 0;
    bool ExportMode = false;
    std::string ExportFolder;
    bool BatchOpen = false;
    int32_t ID = 0;
    float Emission[4] = {0, 0, 0, 0};
    bool LegacyFormat = false;
    bool HasGeometry = false;
    ZvPointType Minimum;
    ZvPointType Maximum;
    ModelGroupType ModelGroup = ModelGroupType::_GeneralModel;
    int32_t CurrentMesh = 0;
    int32_t FirstMesh = 0;
    bool UnlitColour = false;
    TransparentPolygonArrayType TransparentPolygons;
    bool StayOnGround = false;
    bool Simple = false;
    int32_t PolygonCount = 0;
    std::vector<MeshGroupType> Groups;
    bool DrawBothSides = false;
    std::string Name;
    std::unique_ptr<TBitmap> Bitmap;
    int32_t DisplayList = 0;
    bool NeedsCompile = false;
    // The context this model made its lists in. A clone shares the names and leaves them to the maker.
    uint64_t ListContext = 0;
    GroupHierarchyArrayType Hierarchy;
    CommandArrayType Commands;
    KeyCommandType KeyCommands;
    int32_t MaxMovementID = 0;
    int32_t MaxCommandID = 0;
    // Nested texture blocks of a stand-alone model, until the project takes them.
    std::vector<std::unique_ptr<DBObjectClass>> Textures;

    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;

    // IZvModel
    TBitmap* GetBitmap() override { return Bitmap.get(); }
    void GetName(std::string& name) override { name = Name; }
    void GetMinimum(ZvPointType& point) override { point = Minimum; }
    void GetMaximum(ZvPointType& point) override { point = Maximum; }
    ModelGroupType GetModelGroup() override { return ModelGroup; }
    int32_t GetGroupCount() override { return Groups.empty() ? 0 : static_cast<int32_t>(Groups.size()) - 1; }
    void LoadTextures(TZvOpenGL* view) override;
    void DrawAt(TZvOpenGL* view, bool uploadTextures, const ZvPointType& point) override;
    void DrawGroup(TZvOpenGL* view, int32_t group) override;
    void PlaceOriginAtBase() override;
    void PlaceOriginAtCentre() override;
    void ScaleGeometry(double factor) override;
    void RotateAboutX(double angle) override;
    void RotateAboutY(double angle) override;
    void RotateAboutZ(double angle) override;
    void MoveGeometry(const ZvPointType& point) override;
    void GetGroupName(int32_t group, std::string& name) override;
    SignalModels GetGroupSignalType(int32_t group) override;
    void SetGroupSignalType(int32_t group, SignalModels value) override;
    void SetSignalLight(int32_t head, SignalCommandType state) override {
        SetSignalLampBits(LampMask, head, state);
    }
    CarLightModels GetGroupCarLightType(int32_t group) override;
    void SetGroupCarLightType(int32_t group, CarLightModels value) override;
    void SetCarLight(int32_t command) override { SetCarLightBits(LampMask, command); }
    void ClearLamps() override { LampMask = 0; }
    void ExportTo3DS() override;
    // IZvObject and IZvDBObject, answered once for both bases
    ZV_FORWARD_IZVDBOBJECT(DBObjectClass)

    void AssignNewID();
    int32_t GetGroupPolygonCount(int32_t group) const;
    void AddHierarchyNode(const std::string* parentName, const std::string& name);

    void ComputeNormals();
    void ComputeBounds();
    bool HasVisibleGroup() const;

    // The owner's own copy of the hierarchy, commands and key bindings, linked.
    void CopyInstanceState(GroupHierarchyArrayType& hierarchy, CommandArrayType& commands,
                           KeyCommandType& keyCommands) const;

    // Drawing. The view is the texture side of the view being drawn in, its context current.
    void Draw(TZvTextureUploader& view, bool uploadTextures, uint16_t lampMask,
              const std::function<void()>& callback, const ZvPointType& reference, bool flat,
              TransparentPolygonArrayType& transparent, bool nodeLists, GroupHierarchyArrayType* hierarchy,
              const MeshGroupType* singleGroup);
    // Nothing is compiled where the lists are not the view's to call (ListsServe).
    void CompileDisplayList(TZvTextureUploader& view);
    // Whether the model's lists may be called, or compiled, in the view's context now; lists whose
    // context is gone are forgotten first. Where not, the model is drawn at once.
    bool ListsServe(const TZvTextureUploader& view);
    void LoadTextures(TZvTextureUploader& view);
    void DrawAt(TZvTextureUploader& view, bool uploadTextures, const ZvPointType& point);
    void DrawGroup(TZvTextureUploader& view, int32_t group);

    // Meshes changed while this model's block was read; checked at its end.
    std::set<int32_t> TouchedMeshes;
    // Where a mesh's vertex or polygon list was last sized or given whole, with the key: what the end of
    // the block finds wrong in the list is said there.
    struct MeshListPlace {
        ImportPlace Place;
        std::string Key;
        ImportIndexList Indices;
    };
    std::map<int32_t, std::array<MeshListPlace, 2>> MeshListPlaces; // vertices, polygons

private:
    bool ImportMeshField(const std::string& name, const ImportIndexList& indices, ImportVariantClass& value);
    bool ImportLegacyField(const std::string& name, const ImportIndexList& indices,
                           ImportVariantClass& value);
    bool ImportGroupField(const std::string& name, const ImportIndexList& indices, ImportVariantClass& value);
    bool ImportHierarchyField(const std::string& name, const ImportIndexList& indices,
                              ImportVariantClass& value);
    bool ImportCommandField(const std::string& name, const ImportIndexList& indices,
                            ImportVariantClass& value);
    void EndOfBlock();
    void ConvertLegacyPolygons();
    void ValidateLoadedModel();
    template <class F> void ForEachVertex(F f);
    // Turns every vertex by a radians in the plane of its u and v coordinates.
    void RotateInPlane(float ZvPointType::*u, float ZvPointType::*v, double a);
    MeshGroupType& GroupAt(int32_t group);

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    struct DrawState;
    void DrawMeshGroup(DrawState& st, const MeshGroupType& group);
    void DrawGroupTriangles(DrawState& st, const MeshGroupType& group, bool secondTexture, bool collecting);
    void DrawPolygon(DrawState& st, const MeshGroupType& group, bool secondTexture, bool collecting,
                     int32_t n, int32_t j);
    void DrawSecondTexture(DrawState& st, const MeshGroupType& group);
    void DrawHierarchyNode(DrawState& st, int32_t r, int depth);
    void GroupColour(DrawState& st, const MeshGroupType& group, bool textured, float (&colour)[4]);
};
