#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "models/store/ModelAnimation.h"
#include "models/store/ThreeDeeStudio.h"

class CurveBasicsClass;
class RoadClass;
class TextureClass;
class TZvOpenGL;
class TZvPaintBox;

// Curve families an instance can be attached to, as ProjectClass::GetCurve numbers them.
enum AttachmentKind : int32_t {
    akNone = 0,
    akRoad = 1,
    akFlightPath = 2,
    akFlightPath3D = 3,
    akRiver = 4,
    akCrossSection = 5,
    akBackdrop = 6,
    akShoreline = 7
};

// The camera's look-at target, owned by the host's main form: while LookAtMode is
// set, "* LOOK AT ME *" hands the instance to SetTarget; stopping it hands nullptr.
struct InstanceLookAtHooks {
    bool LookAtMode = false;
    void (*SetTarget)(class ObjectInstanceClass* instance) = nullptr;
};
extern InstanceLookAtHooks InstanceLookAt;

// Draws every instance's bounding sphere; nothing in the control sets it.
extern bool ShowInstanceBounds;

// Base of every object placed in the scene at a position.
class ObjectInstanceClass : public DBObjectClass,
                            public IZvInstance,
                            public ISupportWaypointCommands,
                            public AnimatedInstance {
    ZV_DECLARE_CLASS(ObjectInstanceClass)
public:
    explicit ObjectInstanceClass(TObject* owner);
    ~ObjectInstanceClass() override;

    int32_t ID = 0;
    int32_t SelectNumber = 0;
    bool Marked = false;
    double RestingRadius = 0;
    double Angle = 0;
    std::string Description;
    // Hierarchy, command states and key commands of this instance, under their own lock:
    // the traffic worker steps them while the user-interface thread draws.
    ModelAnimationState Animation;
    CurveBasicsClass* AttachedCurve = nullptr;
    int32_t AttachedCurveNumber = 0;
    TransparentPolygonArrayType TransparentPolygons{1};
    ThreeDeeStudioClass* Model = nullptr;
    int32_t ModelNumber = 0;
    std::string ModelName;
    std::atomic<bool> CommandRunning{false};
    bool Scriptable = false;
    int32_t ControlGroupNumber = 0;
    int32_t GroupNumber = 0;
    int32_t GroupCount = 0;
    double GroupSpacing = 0;
    int32_t TextureIndex = 0;
    ImportPlace TexturePlace;
    bool Locked = false;
    TextureClass* Texture = nullptr;
    ZvPointType Position;
    double Distance = 0;
    double Scale = 1.0;
    double Dy = 0;
    bool KeepLevel = false;
    bool Looping = false;
    bool HasSound = false;
    bool SoundIn3D = false;
    bool PlayingSound = false;
    std::string SoundFile;

    // Added virtual operations, in slot order.
    virtual std::string GetDescription() override = 0;
    virtual void SetAngle(double angle) { Angle = angle; }
    virtual void Draw(TZvOpenGL* view, bool selected);
    virtual void DrawPlan(TZvPaintBox* paintBox, bool selected, int32_t clickList);
    virtual void PositionChanged(const ZvPointType& position);
    virtual void ExecuteCommand(const std::string& name, double argument) override;
    virtual void StopCommand(const std::string& name);
    virtual int32_t GetAttachmentKind() const { return akNone; }
    virtual void SetSignalLight(SignalDirectionType head, SignalCommandType state) override;

    void MarkVisible(TZvOpenGL* view) override;
    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;

    void AssignNewID();
    RoadClass* GetRoad() const;
    void SetRoad(RoadClass* road);
    CurveBasicsClass* GetAttachedCurve() const { return AttachedCurve; }
    void SetAttachedCurve(CurveBasicsClass* curve) { AttachedCurve = curve; }
    void SetSelectNumber(int32_t number);
    bool CanExecuteCommands() { return HasCommands(); }
    bool IsCommandRunning();
    void PrepareModelState();
    // The project's binding after loading. The model: the one whose ID is the model number,
    // or for number 0 the one of the model name (the last of several); then the bounds and the
    // animation state.
    // False when none matches. Models are 1-based; place 0 and empty places are passed over.
    bool BindModel(const std::vector<ThreeDeeStudioClass*>& models);
    // The texture of the texture index among textures (1-based); none for an index outside them.
    void BindTexture(const std::vector<TextureClass*>& textures);
    void StepCommands(double dT);
    // The per-frame step; dT in seconds.
    void UpdateAnimation(double dT);
    void ExecuteKeyCommand(char key);
    bool LoadSound(const std::string&, bool) { return false; }
    void PlaySound() {}
    void StopSound() {}
    void UpdateSound() {}

    // IZvInstance
    int32_t GetID() override { return ID; }
    ZvPointType GetInstanceCentre() override { return Centre; }
    bool IsScriptable() override { return Scriptable; }
    bool HasCommands() override;
    void ResetCommands() override;
    void UpdateBounds() override { DBObjectClass::UpdateBounds(); }
    bool IsMarked() override { return Marked; }
    void SetMarked(bool flag) override { Marked = flag; }
    // ISupportWaypointCommands
    void EndCommand(const std::string& name) override { StopCommand(name); }
    // AnimatedInstance
    bool IsMovingObject() const override { return false; }

    // IZvObject and IZvDBObject, answered once for every base
    ZV_FORWARD_IZVDBOBJECT(DBObjectClass)

protected:
    void* GetInterface(const TGUID& iid) override;
    // Range error for a negative pick name, as the drawing subclasses demand.
    void CheckSelectNumber() const;
    // The description when it is not blank, else an empty string.
    std::string TrimmedDescription() const;
    // The twelve edges of the box between two corners, in the current colour and line width.
    static void DrawBoxEdges(double x0, double y0, double z0, double x1, double y1, double z1);
    // The generated descriptions: "name At (x, plan y)" and "name 12.50m along road".
    std::string DescribeAtPlanPosition(const std::string& name) const;
    std::string DescribeAlongCurve(const std::string& name) const;
};

// The instance-ID counter and its saved copy.
int32_t InstanceIDCounter();
void ResetInstanceIDCounter();
void SaveInstanceIDCounter();
int32_t SavedInstanceIDCounter();

// Name of a road (or other curve) as descriptions show it.
std::string InstanceCurveName(const CurveBasicsClass* curve);
