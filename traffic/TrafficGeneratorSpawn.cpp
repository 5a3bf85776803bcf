#include "traffic/TrafficGeneratorClass.h"

// Cars and their drivers are not here yet: no lane takes a car.
bool TrafficGeneratorClass::Spawn() {
    spawnNow = false;
    return false;
}
