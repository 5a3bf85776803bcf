#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/objectmodel/ZvInterfaces.h"
#include "platform/Font.h"
#include "platform/StringList.h"

// The interfaces through which plug-in modules and the scene classes of every
// subsystem reach each other, with the enumerations and records they share.
// Identifiers and the order of operations are what a plug-in compiles
// against: never change either.

class TObject;
class RoadLaneCurveClass;
class TZvOpenGL;
class TZvPaintBox;
class TrafficPhaseClass;
class IZvInstance;
class IZvEnumerator;
class IZvPathfinder;
class IZvDrivableCurve;
class IZvDrivableIntersectionCurve;
class IZvDrivepathSet;
class IZvTrafficController;
class IupfCommand;

// ---------------------------------------------------------------------------
// Enumerations. Scene files store their values by name, so the names stay as
// they are spelt here.

enum class TrafficControlCountryType : uint8_t { _Japan, _NewZealand, _Korea, _China };

enum class SignalDirectionType : uint8_t { _sdMainLight, _sdLeftTurn, _sdStraight, _sdRightTurn };
using SignalDirectionArrayType = std::vector<SignalDirectionType>;

enum class SignalCommandType : uint8_t {
    _scRedOn,
    _scRedFlashing,
    _scYellowOn,
    _scYellowFlashing,
    _scGreenOn,
    _scRedAndYellowOn,
    _scOff
};
using SignalCommandArrayType = std::vector<SignalCommandType>;

enum class ObstructionDisplayType : uint8_t {
    _DiaplayDefaultHole,
    _DisplayNormalRoad,
    _DisplayNothing,
    _DisplayLaneTexture,
    _DisplayCarriagewayTexture,
    _displayDestroyRoad
};

enum class ModelGroupType : uint8_t {
    _AllModel,
    _GeneralModel,
    _VehicleModel,
    _RailroadModel,
    _AircraftModel,
    _BoatModel,
    _CabModel,
    _TrailerModel,
    _TrafficLightModel,
    _BuildingModel,
    _StructureModel,
    _PlantModel,
    _AnimalModel,
    _ReplaceModel
};

enum class SignalModels : uint8_t {
    _NotSignalModel,
    _MainRedModel,
    _MainYellowModel,
    _MainGreenModel,
    _StraightRedModel,
    _StraightYellowModel,
    _StraightGreenModel,
    _RightRedModel,
    _RightYellowModel,
    _RightGreenModel,
    _LeftRedModel,
    _LeftYellowModel,
    _LeftGreenModel,
    _MainMagic,
    _StraightMagic,
    _RightMagic,
    _LeftMagic
};

enum class CarLightModels : uint8_t {
    _NotLightModel,
    _LeftIndicatorModel,
    _RightIndicatorModel,
    _BrakeLightModel
};

enum class IntersectionDrivePathPriorityType : uint8_t {
    _ippStop,
    _ippGiveway,
    _ippUncontrolled,
    _ippSignalled
};

enum class IntersectionDrivePathDirectionType : uint8_t { _awayFromMedian, _straightThru, _acrossMedian };

enum class IntersectionTrafficControlType : uint8_t { _itcNoSignals, _itcSignals };

// Value names in declaration order, for reading and writing them by name.
template <class E> struct ZvEnumNames;
#define ZV_ENUM_NAMES(E, ...)                                                                                \
    template <> struct ZvEnumNames<E> {                                                                      \
        static constexpr auto Names = std::to_array<const char*>({__VA_ARGS__});                             \
    };
ZV_ENUM_NAMES(TrafficControlCountryType, "_Japan", "_NewZealand", "_Korea", "_China")
ZV_ENUM_NAMES(SignalDirectionType, "_sdMainLight", "_sdLeftTurn", "_sdStraight", "_sdRightTurn")
ZV_ENUM_NAMES(SignalCommandType, "_scRedOn", "_scRedFlashing", "_scYellowOn", "_scYellowFlashing",
              "_scGreenOn", "_scRedAndYellowOn", "_scOff")
ZV_ENUM_NAMES(ObstructionDisplayType, "_DiaplayDefaultHole", "_DisplayNormalRoad", "_DisplayNothing",
              "_DisplayLaneTexture", "_DisplayCarriagewayTexture", "_displayDestroyRoad")
ZV_ENUM_NAMES(ModelGroupType, "_AllModel", "_GeneralModel", "_VehicleModel", "_RailroadModel",
              "_AircraftModel", "_BoatModel", "_CabModel", "_TrailerModel", "_TrafficLightModel",
              "_BuildingModel", "_StructureModel", "_PlantModel", "_AnimalModel", "_ReplaceModel")
ZV_ENUM_NAMES(SignalModels, "_NotSignalModel", "_MainRedModel", "_MainYellowModel", "_MainGreenModel",
              "_StraightRedModel", "_StraightYellowModel", "_StraightGreenModel", "_RightRedModel",
              "_RightYellowModel", "_RightGreenModel", "_LeftRedModel", "_LeftYellowModel", "_LeftGreenModel",
              "_MainMagic", "_StraightMagic", "_RightMagic", "_LeftMagic")
ZV_ENUM_NAMES(CarLightModels, "_NotLightModel", "_LeftIndicatorModel", "_RightIndicatorModel",
              "_BrakeLightModel")
ZV_ENUM_NAMES(IntersectionDrivePathPriorityType, "_ippStop", "_ippGiveway", "_ippUncontrolled",
              "_ippSignalled")
ZV_ENUM_NAMES(IntersectionDrivePathDirectionType, "_awayFromMedian", "_straightThru", "_acrossMedian")
ZV_ENUM_NAMES(IntersectionTrafficControlType, "_itcNoSignals", "_itcSignals")
#undef ZV_ENUM_NAMES

// The name of a value; empty for a value outside the enumeration.
template <class E> std::string ZvEnumToName(E value) {
    const auto& names = ZvEnumNames<E>::Names;
    const auto i = static_cast<size_t>(value);
    return i < names.size() ? names[i] : std::string();
}

// The value of a name, compared without regard to case as the scene reader
// compares names; false (value untouched) when no value has that name.
template <class E> bool ZvNameToEnum(const std::string& name, E& value) {
    const auto& names = ZvEnumNames<E>::Names;
    for (size_t i = 0; i < names.size(); ++i)
        if (SameText(name, names[i])) {
            value = static_cast<E>(i);
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------
// Records.

// One leg of a route.
struct PathDefinitionType {
    IZvDrivableCurve* Curve = nullptr;
    float StartDistance = 0;
    float EndDistance = 0;
    uint8_t Flag = 0;
    IZvPathfinder* NextPathfinder = nullptr;
};

// A zone where two intersection lane curves cross (Kind 0) or merge (Kind 1).
struct ZvDrivableIntersectionCurveMergeConflictType {
    uint8_t Kind = 0;
    float ThisStart = 0;
    float ThisEnd = 0;
    IZvDrivableIntersectionCurve* OtherCurve = nullptr;
    float OtherStart = 0;
    float OtherEnd = 0;
};

// One action of a presentation script.
struct ScriptRecord {
    double time = 0;
    bool done = false; // run-time only
    uint8_t group = 0;
    uint8_t action = 0;
    bool boolArg = false;
    int32_t intArg = 0;
    double floatArg = 0;
    std::string strArg;
    double dateTimeArg = 0; // OLE Automation date
    IZvInstance* instance = nullptr;
    TObject* object = nullptr;
};
using ScriptActionArray = std::vector<ScriptRecord>;

// A message that a script shows in a corner of the view.
struct ScriptMessageType {
    std::string name;
    int32_t height = 0;
    int32_t width = 0;
    int32_t colour = 0;
    std::array<std::string, 11> lines; // 1..10; place 0 unused
    uint8_t position = 0;
    std::string fontName;
    int32_t fontSize = 0;
    int32_t fontColour = 0;
    TFontStyles fontStyle;
};

// A method reference: code address and object. Two references are the same
// handler when both parts match.
struct TMethod {
    void* Code = nullptr;
    void* Data = nullptr;
    bool operator==(const TMethod&) const = default;
};
using TMethodArray = std::vector<TMethod>;

using TNotifyEvent = std::function<void(TObject* sender)>;

// ---------------------------------------------------------------------------
// Scene interfaces. None carries a reference count: a reference obtained
// through them never keeps an object alive.

class IZvInstance : public IZvDBObject {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x12, 0x01}};
    virtual int32_t GetID() = 0;
    virtual std::string GetDescription() = 0;
    virtual ZvPointType GetInstanceCentre() = 0;
    virtual bool IsScriptable() = 0;
    virtual bool HasCommands() = 0;
    virtual void ResetCommands() = 0;
    virtual void UpdateBounds() = 0;
    virtual bool IsMarked() = 0;
    virtual void SetMarked(bool flag) = 0;
    virtual void SetSignalLight(SignalDirectionType head, SignalCommandType state) = 0;

protected:
    ~IZvInstance() = default;
};

class IZvEnumerator : public IInterface {
public:
    static constexpr TGUID IID{0x49DB33D5, 0xA31D, 0x4522, {0xAE, 0xDA, 0x78, 0xB8, 0x32, 0xF0, 0xB7, 0x26}};
    virtual void Add(IZvInstance* instance) = 0;
    virtual void Clear() = 0;
    // Nil past the end.
    virtual void First(IZvInstance*& item) = 0;
    virtual void Next(IZvInstance*& item) = 0;
    // The list object that implements the enumerator.
    virtual TObject* GetObject() = 0;

protected:
    ~IZvEnumerator() = default;
};

// Frees the object behind an enumerator reference and clears the reference.
void FreeEnumerator(IZvEnumerator*& enumerator);

class IZvPathProbability : public IInterface {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x12, 0x03}};
    virtual int32_t Weight() = 0;
    virtual int32_t SegmentCount() = 0;
    virtual void GetSegment(int32_t index, PathDefinitionType& segment) = 0;
    virtual void SetOnlyOneCurve() = 0;

protected:
    ~IZvPathProbability() = default;
};

class IZvPathfinder : public IZvObject {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x12, 0x04}};
    virtual int32_t RouteCount() = 0;
    virtual int32_t TotalWeight() = 0;
    virtual void GetRoute(int32_t index, IZvPathProbability*& route) = 0;
    virtual bool CoversDistance(IZvDrivableCurve* curve, float distance) = 0;

protected:
    ~IZvPathfinder() = default;
};

class ISupportWaypointCommands : public IInterface {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x12, 0x05}};
    virtual void ExecuteCommand(const std::string& name, double argument) = 0;
    virtual void EndCommand(const std::string& name) = 0;

protected:
    ~ISupportWaypointCommands() = default;
};

class IZvDrivableCurve : public IZvObject {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x12, 0x06}};
    virtual void GetFirstPathfinder(float& distance, IZvPathfinder*& pathfinder) = 0;
    virtual void NextPathfinder(float& foundDistance, IZvPathfinder*& pathfinder, float distance) = 0;
    virtual void PreviousPathfinder(float& foundDistance, IZvPathfinder*& pathfinder, float distance) = 0;
    virtual void PositionAt(ZvPointType& position, double distance) = 0;
    virtual void DirectionAt(ZvPointType& direction, double distance) = 0;
    virtual float CurvatureAt(double distance) = 0;
    virtual float CurveSpeedAt(float distance) = 0;
    virtual float Length() = 0;
    virtual float BankAngleAt(float distance) = 0;
    virtual void* FirstDriver() = 0;
    virtual void SetFirstDriver(void* driver) = 0;
    virtual void TriggerWaypoints(ISupportWaypointCommands* instance, float fromDistance,
                                  float toDistance) = 0;
    virtual void RoadName(std::string& name) = 0;
    virtual int32_t LaneAt(float distance) = 0;
    virtual float RoadDistanceAt(float distance) = 0;
    virtual float CurveDistanceAtRoadDistance(float roadDistance) = 0;
    virtual bool RoadFlagAt(float distance) = 0;
    virtual float RoadLength() = 0;
    virtual bool IsForwards() = 0;
    virtual int32_t StartLane() = 0;
    virtual int32_t EndLane() = 0;

protected:
    ~IZvDrivableCurve() = default;
};

class IZvDrivableIntersectionCurve : public IZvDrivableCurve {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x12, 0x07}};
    virtual IntersectionDrivePathPriorityType Priority() = 0;
    // 0 green, 1 amber, 2 red.
    virtual int32_t SignalState() = 0;
    virtual float StoppingPoint() = 0;
    virtual int32_t GiveWayCount() = 0;
    virtual void GiveWay(int32_t index, IZvDrivableIntersectionCurve*& curve) = 0;
    virtual bool RelationWith(IZvDrivableIntersectionCurve* curve,
                              ZvDrivableIntersectionCurveMergeConflictType& relation) = 0;
    virtual int32_t MergeCount() = 0;
    virtual void Merge(int32_t index, ZvDrivableIntersectionCurveMergeConflictType& merge) = 0;
    virtual int32_t ConflictCount() = 0;
    virtual void Conflict(int32_t index, ZvDrivableIntersectionCurveMergeConflictType& conflict) = 0;
    virtual IntersectionDrivePathDirectionType Direction() = 0;

protected:
    ~IZvDrivableIntersectionCurve() = default;
};

class IZvIntersectionDrivepath : public IZvObject {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x12, 0x08}};
    virtual bool HasUserPriority() = 0;
    virtual IntersectionDrivePathPriorityType UserPriority() = 0;
    virtual void SetOverridePriority(bool value) = 0;
    virtual void SetUserPriority(IntersectionDrivePathPriorityType value) = 0;

protected:
    ~IZvIntersectionDrivepath() = default;
};

class IZvIntersection : public IZvObject {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x12, 0x09}};
    virtual void SetPhaseInputOrientation(bool on) = 0;
    virtual void RenderViewToPaintBox(TZvPaintBox* box, TZvOpenGL* view, bool render) = 0;
    // An approach is drawn selected when its boundary is the selection's related set.
    virtual void DrawPlanSignals(TZvPaintBox* paintBox, IZvDrivepathSet* selection,
                                 IZvEnumerator* instances) = 0;
    virtual void DrawPlanPhaseInputs(TZvPaintBox* paintBox, TrafficPhaseClass* phase) = 0;
    virtual void DrawPlanDrivepaths(TZvPaintBox* paintBox, IZvDrivepathSet* paths, int32_t flags,
                                    IZvDrivepathSet* selection) = 0;
    // Nil when the intersection has no signal controller.
    virtual IZvTrafficController* SignalController() = 0;
    virtual IntersectionTrafficControlType TypeOfTrafficControl() = 0;
    virtual void SetTypeOfTrafficControl(IntersectionTrafficControlType value) = 0;

protected:
    ~IZvIntersection() = default;
};

// ---------------------------------------------------------------------------
// The plug-in framework's own interfaces.

// What an object must answer to be accepted as a plug-in.
class IupfPlugin : public IInterface {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x13, 0x01}};
    virtual void GetIdentity(std::string& identity) = 0;
    // The text shown for the plug-in.
    virtual std::string GetName() = 0;

protected:
    ~IupfPlugin() = default;
};

// A command that a plug-in offers. Only operations 2 to 5 have a meaning for
// the host; the other slots keep the order plug-ins are built against.
class IupfCommand : public IInterface {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x13, 0x02}};
    virtual void Reserved1() = 0;
    virtual std::string GetCaption() = 0;
    virtual std::string GetHint() = 0;
    virtual std::string GetComponentName() = 0;
    virtual TNotifyEvent GetOnClick() = 0;
    virtual void Reserved6() = 0;
    virtual void Reserved7() = 0;
    virtual void Reserved8() = 0;
    virtual void Reserved9() = 0;
    virtual void Reserved10() = 0;
    virtual void Reserved11() = 0;
    virtual void Reserved12() = 0;

protected:
    ~IupfCommand() = default;
};

// The host's services as plug-ins see them.
class IupfApplicationServices : public IInterface {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x13, 0x03}};
    virtual void RegisterPlugin(IInterface* plugin) = 0;
    // The plug-in's former index, negative when it was not registered.
    virtual int32_t UnRegisterPlugin(IInterface* plugin) = 0;
    virtual void NewCommand(IInterface* plugin, IupfCommand* command) = 0;

protected:
    ~IupfApplicationServices() = default;
};
