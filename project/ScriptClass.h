#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <algorithm>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/plugins/PluginInterfaces.h"

class IZvInstance;

// The codes of the script actions as stored in scene files.
enum ScriptActionType : uint8_t {
    _saNone = 0, _saFog = 1, _saFogMode = 2, _saFogStart = 3, _saFogEnd = 4, _saFogDensity = 5,
    _saWeather = 6, _saWind = 7, _saWindDirection = 8, _saWindSpeed = 9, _saSnowByBool = 10,
    _saDriveRoad = 11, _saDriveSpeed = 12, _saDriveLane = 13, _saChangeLane = 14, _saEyeHeight = 15,
    _saFly3DFlightPath = 16, _saFlightSpeed = 17, _saFlightHeight = 18, _saFlightNoRoll = 19,
    _saCameraPosition = 20, _saTurnHeading = 21, _saTurnPitch = 22, _saMoveSideways = 23,
    _saMoveUpDown = 24, _saOrbitInstance = 25, _saPointToInstance = 26, _saShowMessage = 27,
    _saHideMessage = 28, _saPlaySound = 29, _saPlayVideo = 30, _saVariantFirst = 31, _saVariantSecond = 32,
    _saVariantThird = 33, _saClouds = 34, _saSky = 35, _saMoon = 36, _saStars = 37, _saSun = 38,
    _saSunFlare = 39, _saSunLight = 40, _saEyeLight = 41, _saEyeLightLevel = 42, _saSpotLight = 43,
    _saWireFrame = 44, _saTransparentGround = 45, _saStreetMap = 46, _saRoads = 47, _saRoadSigns = 48,
    _saTrees = 49, _saModels = 50, _saBackdrops = 51, _saFlightPaths = 52, _saShadows = 53, _saCockpit = 54,
    _saCompass = 55, _saPositionMap = 56, _saRotatePositionMap = 57, _saShowDateTime = 58, _saSetTime = 59,
    _saSetDate = 60, _saTimeRuns = 61, _saViewAngle = 62, _saViewDistance = 63, _saGroundAlpha = 64,
    _saNone65 = 65, _saNone66 = 66, _saInstanceCommand = 67, _saPlanView = 68, _saTrafficMovement = 69,
    _saPause = 70, _saNone71 = 71, _saTimeInMinutes = 72, _saTimeBackward = 73, _saZoom = 74,
    _saEnvironmentMovement = 75, _saAllInstancesCommand = 76, _saSnow = 77, _saDriveReverse = 78,
    _saShorelineHeight = 79, _saShorelineRate = 80, _saFlakeCount = 81, _saFlakeSize = 82, _saNone83 = 83,
    _saDashboard = 84, _saShorelines = 85, _saVisibilityVariant = 86,
};
constexpr uint8_t HighestScriptAction = _saVisibilityVariant;

// ScriptRecord and ScriptActionArray, the action records, come with the plug-in interfaces.

// A presentation script as plug-ins see it. The order of the operations is part of the interface.
class IZvScript : public IInterface {
public:
    static constexpr TGUID IID{0x4A7E1C52, 0x2B90, 0x4E63, {0xA1, 0x5D, 0x73, 0x0F, 0x9C, 0x21, 0x48, 0xB6}};
    virtual std::string GetName() = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual int32_t GetActionCount() = 0;
    // i from 1 to the count.
    virtual void GetAction(int32_t i, ScriptRecord& action) = 0;
    virtual void AddAction(const ScriptRecord& action) = 0;
    virtual void ClearActions() = 0;

protected:
    ~IZvScript() = default;
};

// A named, timed list of actions that the script engine plays; the project owns its scripts.
class ScriptClass : public DBObjectClass, public IZvScript {
    ZV_DECLARE_CLASS(ScriptClass)
public:
    // Scene files cannot ask for more actions than this.
    static constexpr int32_t MaxActions = 1 << 16;

    explicit ScriptClass(TObject* owner);
    ~ScriptClass() override;

    std::string name;
    // 1-based; place 0 carries no action.
    ScriptActionArray actionList{1};

    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& key, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;

    // Clears the done flag of every action; a run starts with this.
    void ClearDone();
    // "Script 1", or "Script n" with the first n from 2 that no other script of the current project uses.
    void MakeNameUnique();
    // The action itself, for the engine and the project; i from 1 to the count.
    ScriptRecord& Action(int32_t i);

    // IZvScript
    std::string GetName() override { return name; }
    void SetName(const std::string& value) override { name = value; }
    int32_t GetActionCount() override { return int32_t(actionList.size()) - 1; }
    void GetAction(int32_t i, ScriptRecord& action) override { action = Action(i); }
    void AddAction(const ScriptRecord& action) override { actionList.push_back(action); }
    void ClearActions() override { actionList.assign(1, ScriptRecord{}); }
    int32_t QueryInterface(const TGUID& iid, void** obj) override { return DBObjectClass::QueryInterface(iid, obj); }
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }

protected:
    void* GetInterface(const TGUID& iid) override;
};
