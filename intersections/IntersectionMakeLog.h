#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/StringList.h"

class CurveBasicsClass;

// One entry of the fault table shared by road making and intersection making.
struct RoadmakingCrimeDetailsType {
    std::string Title;
    // May hold one "%s" for a road name.
    std::string Message;
    int32_t Code = 0;
};

constexpr int RoadmakingCrimeCount = 35;
// Indexed by the one-byte fault index; entry 0 is the empty one.
extern const std::array<RoadmakingCrimeDetailsType, RoadmakingCrimeCount> RoadmakingCrimeDetails;

// The fault indices that intersection making raises.
enum RoadmakingCrimeIndex : uint8_t {
    rcInvalidIntersection = 21,
    rcOnrampIntruding = 22,
    rcOfframpIntruding = 23,
    rcBridgeIntruding = 24,
    rcTunnelIntruding = 25,
    rcOnrampAttachmentInside = 28,
    rcOfframpAttachmentInside = 29,
    rcRoadHeightsMismatch = 30,
    rcTooManyExits = 31,
    rcConstructionDifficulties = 32,
    rcStatusUnknown = 33,
    rcNoAttemptsYet = 34
};

// What the last make of an intersection ran into, and whether the user set it aside.
class IntersectionMakeLogClass {
public:
    // A new log has never been made: it fails with the "no attempts" line.
    IntersectionMakeLogClass();

    bool Ignored = false;
    bool Failed = false;

    void Reset();
    void SetIgnored(bool value);
    // Road may be nullptr; an index outside the table is an assertion.
    void AddFault(uint8_t index, const CurveBasicsClass* road, const std::string& text);
    TStringList& Lines() { return lines_; }
    const TStringList& Lines() const { return lines_; }
    void Assign(const IntersectionMakeLogClass& other);

private:
    TStringList lines_;
};
