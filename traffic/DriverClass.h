#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "traffic/NavigationHelperClass.h"

class CarInstanceClass;
class ProjectClass;
class RoadClass;
class TZvOpenGL;

// What the "Driver Instructions" dialog shows and gives back.
struct DriverInstructionsType {
    RoadClass* road = nullptr;
    uint32_t lane = 0;
    uint32_t speed = 0; // km/h
    double position = 0;
    double height = 0;
    // True from the start of the road to its end.
    bool direction = true;
    bool loop = false;
};

// The user's own car in drive mode: the camera rides in it (or in a traffic car it follows) at an eye
// height, looks ahead along the road, turns its head, changes lanes and switches the lights in tunnels.
// The class-level road following also serves every car without a driver model.
class DriverClass : public DBObjectClass, public ISupportWaypointCommands {
    ZV_DECLARE_CLASS(DriverClass)
public:
    explicit DriverClass(ProjectClass* project);
    ~DriverClass() override;

    // One frame of drive mode, dT in milliseconds; the two status texts come back.
    void UpdateDrive(TZvOpenGL* view, std::string& text1, std::string& text2, double dT);
    void GetInstructions(DriverInstructionsType& instructions) const;
    void ApplyInstructions(const DriverInstructionsType& instructions);
    // Scripts put the car somewhere without re-placing it: the direction stays.
    void PlaceOnRoad(RoadClass* road, int32_t speed, int32_t lane, double distance, float eyeHeight);

    // nullptr rides in the own car again.
    void FollowCar(CarInstanceClass* car);
    bool IsDrivenCar(const void* instance) const { return instance && instance == drivenCar_; }
    bool IsFollowingOtherCar() const { return drivenCar_ != ownCar_.get(); }
    CarInstanceClass* OwnCar() const { return ownCar_.get(); }
    CarInstanceClass* DrivenCar() const { return drivenCar_; }

    RoadClass* GetRoad() const;
    void SetRoad(RoadClass* road);
    double GetDistance() const;
    void SetDistance(double distance);
    int32_t GetSpeed() const;
    // Ignored while following another car.
    void SetSpeed(int32_t speed);
    void SetLane(int32_t lane);
    // Only on roads with two carriageways.
    void SetDirection(bool forward);
    float GetEyeHeight() const { return eyeHeight_; }
    // Not clamped: the form clamps after each key.
    void SetEyeHeight(float height) { eyeHeight_ = height; }
    // start false cancels a change this side started. Ignored while following.
    void ChangeLaneLeft(bool start);
    void ChangeLaneRight(bool start);

    // ISupportWaypointCommands
    void ExecuteCommand(const std::string& command, double argument) override;
    void EndCommand(const std::string&) override {}

    void EnterTunnel(TZvOpenGL* view);
    void LeaveTunnel(TZvOpenGL* view);
    // Whether the driven car was in a tunnel at the last step; the free modes clear it.
    bool InTunnel() const { return inTunnel_; }
    void SetInTunnel(bool inTunnel) { inTunnel_ = inTunnel; }
    bool TunnelLighting() const { return tunnelLighting_; }

    // The current head angles and those they move toward, in degrees.
    int32_t HeadTurn = 0, HeadTilt = 0;
    int32_t HeadTurnTarget = 0, HeadTiltTarget = 0;

    // Enables (true) or disables (false) the three light items of the visual options window; the
    // control sets it.
    static std::function<void(bool enable)> LightItemsHook;

    // Moves the position by its speed over dT milliseconds and recomputes its two points.
    static void MoveOnRoad(RoadPositionType& position, StartPlacementType& placement,
                           ISupportWaypointCommands* receiver, double dT);
    static void UpdatePoints(RoadPositionType& position, const StartPlacementType& placement);
    // The point of a position on its road; lateralOffset returns the offset from the lane centre
    // line it used.
    static ZvPointType ComputeRoadPoint(RoadPositionType& position, float& lateralOffset);
    static void UpdateLaneChange(RoadPositionType& position);

    ZV_FORWARD_IZVOBJECT(DBObjectClass)

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    ProjectClass* project_ = nullptr;
    std::unique_ptr<CarInstanceClass> ownCar_;
    CarInstanceClass* drivenCar_ = nullptr;
    float eyeHeight_ = 0;
    bool inTunnel_ = false;
    bool tunnelLighting_ = false;
    bool savedSunLight_ = false, savedEyeLight_ = false, savedSpotLight_ = false;

    void TurnHead(TZvOpenGL* view, double dT);
    // left: the change toward the left side of the road.
    void RequestLaneChange(bool left, bool start);
    static void SetLights(TZvOpenGL* view);
};
