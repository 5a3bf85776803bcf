#pragma once
#include <cstdint>
#include <optional>
#include <string>

// "traffic": opens the scene as the control does, then runs the simulation step on the traffic worker in
// 200 ms steps for the simulated seconds given, from the seed given (else from the clock), and prints
// "cars=<running at the end> spawned=<n> finished=<n> updates=<car updates> ups=<car updates per
// wall-clock second>". With check, every car is checked after every step (see TrafficChecker.h): one
// line per fault found, then "check collisions=<pairs> red=<cars> lost=<n> nan=<n> overlaps=<pairs>
// through=<cars>", and exit status 3 when any of the first four is not 0. The exit status.
int InspectTraffic(const std::string& file, double seconds, std::optional<uint32_t> seed, bool check = false);
