// Developer tool: reads files through the program's own code paths. The archive commands run here, on the
// archive code alone, so that unpacking a package loads none of the libraries the scene needs; every other
// command is the scene program's, which lies beside this one.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "ArchiveCommands.h"
#include "platform/Module.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "unzip") == 0) return InspectUnzip(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "expand") == 0) return InspectExpand(argv[2], argv[3]);
    // Found beside this program, never through PATH.
    const std::string self = platform::HostProgramFile();
    const std::string scene = self.substr(0, self.find_last_of('/') + 1) + "kavro-inspect-scene";
    if (!self.empty()) execv(scene.c_str(), argv);
    std::fprintf(stderr, "kavro-inspect: cannot run \"%s\": %s\n", scene.c_str(), std::strerror(errno));
    return 2;
}
