#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "foundation/helpers/ZvHelpers.h"
#include "intersections/TrafficRules.h"

enum DisplayType : uint8_t {
    _WireFrame,
    _TransparentGround,
    _StreetMap,
    _Road,
    _RoadSign,
    _Trees,
    _Models,
    _Backdrops,
    _FlightPath,
    _Shoreline,
    _Shadows,
    _Fog,
    _Weather,
    _Clouds,
    _Sky,
    _Moon,
    _Stars,
    _Sun,
    _SunFlare,
    _SunLight,
    _EyeLight,
    _SpotLight,
    _Compass,
    _Cockpit,
    _Dashboard,
    _PositionMap,
    _RotatePositionMap,
    _ShowCurrentDateTime,
    _Sound,
    _Joystick
};
constexpr int DisplayTypeCount = int(_Joystick) + 1;

// Drawing state shared by every subsystem; read and written on the user-interface thread.
extern std::array<bool, DisplayTypeCount> DisplaySwitches;
extern uint8_t CurrentRenderPass;
// Colours (red in the lowest byte) of untextured sidewalks and kerbs, banking, and end faces; the
// control's form sets them when it is shown.
extern uint32_t SidewalkColour;
extern uint32_t BankingColour;
extern uint32_t SolidFaceColour;
extern bool PlanFormPainting;
extern double TerrainPlanDepth;
extern TableType CellSpiralOffsets;
extern int32_t CellSpiralOffsetCount;
// One rules object per country, without owner, for the whole run; index with size_t(country).
extern std::array<TrafficRulesClass*, TrafficControlCountryCount> CountryTrafficRules;
extern int64_t PerformanceFrequency;
extern int32_t TerrainPatchIdCounter;
extern bool ImportIntoCurrentProject;
extern bool IgnoreErrorDialog;
extern bool UseNetworkTexturePath;
extern std::string NetworkTexturePath;
extern int32_t ProcessorCount;

// Start-up of the unit, once per process (later calls do nothing); also fills the
// fast trigonometry tables so that no view or worker thread builds them.
void HelperUnitStartUp();
// Releases what the start-up made; the start-up may run again afterwards.
void HelperUnitShutDown();
