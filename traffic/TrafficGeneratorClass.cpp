#include "traffic/TrafficGeneratorClass.h"

#include <cmath>

#include "foundation/helpers/ZvRandom.h"
#include "foundation/objectmodel/Import.h"
// Profiles are found by their place in the project's list.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "traffic/TrafficProfileClass.h"

ZV_DEFINE_CLASS(TrafficGeneratorClass, DBObjectClass)

std::atomic<uint32_t> TrafficGeneratorClass::driverNameCounter_{0};

namespace {

ProjectClass* ProjectOfGenerator(InterfacedObjectClass& object) {
    ProjectClass* project = object.FindOwner<ProjectClass>();
    return project ? project : CurrentProject;
}

} // namespace

TrafficGeneratorClass::TrafficGeneratorClass(TObject* owner) : DBObjectClass(owner) {
    Reset();
    SetRate(500);
    initialSpeed = 50;
    ProjectClass* project = ProjectOfGenerator(*this);
    if (project && project->GetTrafficProfileCount() > 0) profile = project->GetTrafficProfile(1);
    profileNumber = 1;
}

void TrafficGeneratorClass::Reset() {
    enabled = false;
    rate = 0;
    checkInterval = -1;
    spawnProbability = 0.1;
    profile = nullptr;
}

void TrafficGeneratorClass::SetRate(int32_t vehiclesPerHour) {
    if (vehiclesPerHour == rate) return;
    rate = vehiclesPerHour;
    if (rate <= 0) {
        checkInterval = -1;
        return;
    }
    // One check per tenth of the mean headway; slow sources check once a second instead.
    spawnProbability = 0.1;
    checkInterval = int32_t(360000 / rate);
    if (checkInterval > 1000) {
        checkInterval = 1000;
        spawnProbability = rate / 3600.0;
    }
}

bool TrafficGeneratorClass::IsActive() const {
    return rate > 0 && initialSpeed > 0 && profile;
}

RoadClass* TrafficGeneratorClass::Road() const {
    return ZvAs<RoadClass>(Owner());
}

bool TrafficGeneratorClass::IsAtRoadEnd() const {
    RoadClass* road = Road();
    return road && road->trafficGeneratorFinish.get() == this;
}

std::string TrafficGeneratorClass::DriverNameOf(uint32_t counter) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string name(4, '0');
    for (int i = 3; i >= 0; --i) {
        name[size_t(i)] = digits[counter % 62];
        counter /= 62;
    }
    return name;
}

std::string TrafficGeneratorClass::MakeDriverName() {
    return DriverNameOf(++driverNameCounter_);
}

double TrafficGeneratorClass::MinimumFreeSpace(int32_t speedKmh) {
    const double v = speedKmh / 3.6;
    // 20 m/s^2: the hardest braking of a car.
    return 1.2 * v * v / (2 * 20);
}

void TrafficGeneratorClass::Step(double ms) {
    if (!enabled || !usable) return;
    elapsedTime += ms;
    if (!spawnNow && !(elapsedTime > nextCheckTime)) return;
    const bool wanted = spawnNow || Random() < spawnProbability;
    // The check time moves by one interval a check, so a step makes one check at most, whatever the
    // rate; a car that found no free lane is tried again at the next step.
    if (!wanted || Spawn()) nextCheckTime += checkInterval;
}

std::unique_ptr<DBObjectClass> TrafficGeneratorClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                            ClassRef classRef) {
    std::unique_ptr<DBObjectClass> copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* g = ZvAs<TrafficGeneratorClass>(copy.get())) {
        g->enabled = enabled;
        g->initialSpeed = initialSpeed;
        g->SetRate(rate);
        if (referencesAsIndices) {
            g->profile = nullptr;
            g->profileNumber = 0;
            ProjectClass* project = ProjectOfGenerator(*this);
            for (int32_t i = 1; project && i <= project->GetTrafficProfileCount(); ++i)
                if (project->GetTrafficProfile(i) == profile) g->profileNumber = i;
        } else {
            g->profile = profile;
            g->profileNumber = profileNumber;
        }
    }
    return copy;
}

bool TrafficGeneratorClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                        ImportVariantClass& value) {
    if (name == "enabled") {
        enabled = value.AsBoolean();
    } else if (name == "basicRate") {
        SetRate(value.AsInteger());
    } else if (name == "basicProfile") {
        profileNumber = value.AsInteger();
    } else if (name == "initialSpeed") {
        initialSpeed = value.AsInteger();
    } else {
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

void TrafficGeneratorClass::AfterLoad() {
    DBObjectClass::AfterLoad();
    if (profileNumber <= 0) return;
    // A new generator names profile 1 even in a scene that has none yet: a missing profile leaves the
    // generator without one (inactive) rather than failing the scene.
    ProjectClass* project = ProjectOfGenerator(*this);
    profile = project && profileNumber <= project->GetTrafficProfileCount()
                  ? project->GetTrafficProfile(profileNumber)
                  : nullptr;
}
