/*
 * Defines the global switches, colours, counters and tables that the drawing code shares, and
 * prepares those that need work at run time. HelperUnitStartUp fills the spiral table, the
 * trigonometry tables and the traffic rules under one lock; HelperUnitShutDown takes the same lock
 * to release the spiral table and the rules. The lock covers these two functions alone, so readers
 * of the globals must run after the one and before the other.
 */
#include "foundation/helpers/DisplaySwitches.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/helpers/FastTrig.h"
#include "platform/Clock.h"

std::array<bool, DisplayTypeCount> DisplaySwitches{};
uint8_t CurrentRenderPass = 0;
uint32_t SidewalkColour = 0xFFFFFF;
uint32_t BankingColour = 0x00FFFF;
uint32_t SolidFaceColour = 0x808080;
bool PlanFormPainting = false;
double TerrainPlanDepth = 0;
TableType CellSpiralOffsets;
int32_t CellSpiralOffsetCount = 0;
std::array<TrafficRulesClass*, TrafficControlCountryCount> CountryTrafficRules{};
int64_t PerformanceFrequency = 0;
int32_t TerrainPatchIdCounter = 0;
bool ImportIntoCurrentProject = false;
bool IgnoreErrorDialog = false;
bool UseNetworkTexturePath = false;
std::string NetworkTexturePath;
int32_t ProcessorCount = 1;

namespace displayswitches {
std::mutex startUpLock;
bool started = false;
std::array<std::unique_ptr<TrafficRulesClass>, TrafficControlCountryCount> ownedRules;

// Ownership stays in ownedRules and only a raw pointer is published, so users of
// CountryTrafficRules must not delete it.
template <class T> void MakeRules(TrafficControlCountryType country) {
    ownedRules[size_t(country)] = std::make_unique<T>(nullptr);
    CountryTrafficRules[size_t(country)] = ownedRules[size_t(country)].get();
}
} // namespace displayswitches

void HelperUnitStartUp() {
    using namespace displayswitches;
    std::lock_guard<std::mutex> guard(startUpLock);
    if (started) return;
    // hardware_concurrency may answer 0 when the number is unknown; the count then becomes 1.
    ProcessorCount = int32_t(std::max(1u, std::thread::hardware_concurrency()));
    ImportIntoCurrentProject = false;
    PerformanceFrequency = platform::PerformanceFrequency();
    TerrainPatchIdCounter = 2001;
    CellSpiralOffsetCount = BuildSpiralOffsets(20, CellSpiralOffsets);
    MakeRules<TrafficRulesNewZealandClass>(TrafficControlCountryType::_NewZealand);
    MakeRules<TrafficRulesJapanClass>(TrafficControlCountryType::_Japan);
    MakeRules<TrafficRulesKoreaClass>(TrafficControlCountryType::_Korea);
    MakeRules<TrafficRulesChinaClass>(TrafficControlCountryType::_China);
    FastTrigStartUp();
    // Set last, so that a start-up which throws part-way is run again in full by the next call.
    started = true;
}

void HelperUnitShutDown() {
    using namespace displayswitches;
    std::lock_guard<std::mutex> guard(startUpLock);
    CellSpiralOffsets.clear();
    CellSpiralOffsetCount = 0;
    NetworkTexturePath.clear();
    // The published pointers are cleared before the objects behind them are freed.
    CountryTrafficRules.fill(nullptr);
    for (auto& rules : ownedRules)
        rules.reset();
    started = false;
}
