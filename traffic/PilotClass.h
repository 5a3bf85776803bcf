#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/plugins/PluginInterfaces.h"

class CurveBasicsClass;
class TZvOpenGL;

// One leg of a flight: a stretch of a flight path (kind 2) or a 3D flight path (kind 3).
struct FlightSequenceEntryType {
    uint8_t kindOfCurve = 2;
    CurveBasicsClass* curve = nullptr;
    uint32_t curveNumber = 0;
    double start = 0;
    double finish = 0;
    // Kept and edited; the flight step does not look at it.
    bool flyToEnd = false;
    int32_t speed = 0;
    double height = 0;
    bool noRoll = false;
};
// 1-based: place 0 carries no entry.
using FlightSequenceType = std::vector<FlightSequenceEntryType>;

// Most entries a scene's flight sequence may declare.
constexpr int32_t MaxFlightSequenceEntries = 100000;

// The length of a flight path or a 3D flight path in metres; 0 without one.
double FlightCurveLength(CurveBasicsClass* curve);

// What one flight step leaves: plan positions (x, z) and heights of the points on the path.
struct FlightPointsType {
    double aheadX = 0, aheadZ = 0;
    double currentX = 0, currentZ = 0;
    double behindX = 0, behindZ = 0;
    double heightAhead = 0;
    double currentHeight = 0;
};

// The flight step that the camera's pilot and the planes share. dT in milliseconds.
void FlyAlongSequence(bool& firstStep, bool forward, const FlightSequenceType& sequence, bool includeLookAtMe,
                      ISupportWaypointCommands* receiver, FlightPointsType& points, double& bank,
                      double& distance, bool& noRoll, int32_t& speed, double& height, double dT,
                      double lookDistance, int32_t& currentEntry);

// Flies the camera along a sequence of flight paths ("pilot" of the project).
class PilotClass : public DBObjectClass, public ISupportWaypointCommands {
    ZV_DECLARE_CLASS(PilotClass)
public:
    explicit PilotClass(TObject* owner);

    FlightSequenceType FlightSequence{1};
    // 0: not flying.
    int32_t CurrentEntry = 0;
    int32_t Speed = 0;
    bool Forward = true;
    bool FirstStep = false;
    bool NoRoll = false;
    double Distance = 0;
    double Height = 0;
    double Bank = 0;
    int32_t HeadTurnTarget = 0, HeadTiltTarget = 0;
    int32_t HeadTurn = 0, HeadTilt = 0;

    int32_t EntryCount() const { return int32_t(FlightSequence.size()) - 1; }
    void ClearFlightSequence();
    void StartFlight();
    // One frame of flight: dT in milliseconds; the two status texts of the mode come back.
    void UpdateFlight(TZvOpenGL& view, std::string& text1, std::string& text2, double dT);
    void ChangeSpeed(int32_t delta);
    void SetHeadTurn(int32_t degrees);
    void SetHeadTilt(int32_t degrees);
    // A flight path is going away: its entries leave the sequence.
    void RemoveCurve(CurveBasicsClass* curve);

    // ISupportWaypointCommands
    void ExecuteCommand(const std::string& command, double argument) override;
    void EndCommand(const std::string&) override {}

    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;

    ZV_FORWARD_IZVOBJECT(DBObjectClass)

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    void TurnHead(TZvOpenGL& view, double dT);
    FlightSequenceEntryType& EntryAt(const ImportIndexList& indices);
};
