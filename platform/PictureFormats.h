#pragma once
#include <string>
#include <vector>

namespace platform {
// File extensions (lower case, without the dot) of every picture format the
// image library can read, in the library's order.
std::vector<std::string> PictureFileExtensions();
} // namespace platform
