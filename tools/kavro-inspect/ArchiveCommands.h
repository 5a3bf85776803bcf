#pragma once
#include <string>

// kavro-inspect's archive commands; each answers the process exit status.
int InspectUnzip(const std::string& archive, const std::string& dir);
int InspectExpand(const std::string& file, const std::string& out);
