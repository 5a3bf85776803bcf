#pragma once
#include <iosfwd>
#include <string>

// kavro-inspect's terrain command: reads the scene's terrain, then answers one height per
// "x z" line of the input; the process exit status.
int InspectHeight(const std::string& file, std::istream& queries);
