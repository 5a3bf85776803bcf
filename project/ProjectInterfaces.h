#pragma once
#include <cstdint>
#include <string>

#include "foundation/helpers/ZvUtils.h"
#include "foundation/objectmodel/ZvInterfaces.h"
#include "foundation/plugins/PluginInterfaces.h"

class IZvTexture;
class IZvRoad;
class IZvSignInstance;
class IZvScript;
class ThreeDeeStudioClass;
class TStringList;

// Properties of a placed instance that the instance lists filter on, one bit each.
using InstancePropertySetType = uint8_t;
constexpr InstancePropertySetType ipScriptable = 1;
constexpr InstancePropertySetType ipHasCommands = 2;
constexpr InstancePropertySetType ipMarked = 4;

// A plan rectangle in scene metres, in the order plug-ins pass it.
struct PlanRectType {
    double lowZ = 0, lowX = 0, highZ = 0, highX = 0;
};

// The scene root as plug-ins see it. Indices are 1-based unless a method says otherwise. The order
// of the operations is what plug-ins are built against: never change it.
class IZvProject : public IZvDBObject {
public:
    static constexpr TGUID IID{0x6B1E2A10, 0x4C3D, 0x4F71, {0x9A, 0x21, 0x3E, 0x55, 0x0C, 0x7D, 0x11, 0x03}};
    // Categories 1 to 21.
    virtual void GetTexture(int32_t category, int32_t i, IZvTexture*& texture) = 0;
    virtual int32_t GetTextureHighIndex(int32_t category) = 0;
    virtual int32_t GetVisibilityGroupHighIndex() = 0;
    // i from 0.
    virtual void GetVisibilityGroupName(int32_t i, std::string& name) = 0;
    virtual int32_t GetRoadCount() = 0;
    virtual void GetRoad(int32_t i, IZvRoad*& road) = 0;
    virtual int32_t GetSignCount() = 0;
    virtual void GetSign(int32_t i, IZvSignInstance*& sign) = 0;
    virtual int32_t GetFlightPath3DCount() = 0;
    virtual void GetFlightPath3D(int32_t i, IZvInstance*& path) = 0;
    virtual int32_t GetCameraPositionCount() = 0;
    virtual void GetCameraPositionName(int32_t i, std::string& name) = 0;
    virtual int32_t GetScriptMessageCount() = 0;
    virtual void GetScriptMessage(int32_t i, ScriptMessageType& message) = 0;
    virtual void ClearScriptMessages() = 0;
    virtual void AddScriptMessage(const ScriptMessageType& message) = 0;
    virtual int32_t GetScriptCount() = 0;
    virtual void GetScript(int32_t i, IZvScript*& script) = 0;
    virtual int32_t GetShorelineCount() = 0;
    virtual void GetShoreline(int32_t i, IInterface*& shoreline) = 0;
    virtual int32_t GetVisibilityVariantHighIndex() = 0;
    // i from 0 to 19.
    virtual void GetVisibilityVariantName(int32_t i, std::string& name) = 0;
    virtual TrafficControlCountryType GetTrafficCountry() = 0;
    virtual void AddSign(IZvSignInstance*& sign) = 0;
    // Decimal degrees.
    virtual void ToLatLong(const ZvPointType& point, double& latitude, double& longitude) = 0;
    virtual void FormatLatLong(std::string& text, double latitude, double longitude) = 0;
    virtual void FormatDMS(const TDMSRecord& latitude, const TDMSRecord& longitude, std::string& text) = 0;
    virtual void GetNextReplaceModel(ThreeDeeStudioClass*& model) = 0;
    virtual void GetNextScriptableInstance(IZvInstance* instance, IZvInstance*& next) = 0;
    virtual void GetCommandNames(TStringList& names) = 0;
    // The caller frees the list through FreeEnumerator.
    virtual void GetInstanceList(uint8_t modelGroup, InstancePropertySetType required,
                                 InstancePropertySetType excluded, IZvEnumerator*& list) = 0;
    virtual void GetInstancesInRect(uint8_t modelGroup, const PlanRectType& rect, IZvEnumerator*& list) = 0;
    virtual uint8_t UsedSignalTimes() = 0;

protected:
    ~IZvProject() = default;
};
