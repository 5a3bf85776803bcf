#pragma once
#include <string>

namespace platform {

// A resource built into the program, by type and name ("RT_RCDATA", "KavroRoadSmallCar"). False when
// the program carries no such resource.
bool ReadProgramResource(const std::string& type, const std::string& name, std::string& bytes);

} // namespace platform
