// Developer tool, the scene commands: reads files through the program's own code paths. The archive
// commands are the small program's (main.cpp), which hands every other command to this one.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RoadCommands.h"
#include "TerrainCommands.h"
#include "TrafficCommands.h"
#include "foundation/objectmodel/Import.h"
#include "foundation/settings/ProgramStartUp.h"
#include "platform/DebugLog.h"
#include "platform/ProgramFolder.h"
#include "platform/Stream.h"
#include "project/CountryPackages.h"
#include "project/ProjectClass.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: kavro-inspect read FILE\n"
                         "       kavro-inspect unzip ARCHIVE DIR\n"
                         "       kavro-inspect expand FILE OUT\n"
                         "       kavro-inspect height FILE < POINTS\n"
                         "       kavro-inspect roads FILE\n"
                         "       kavro-inspect intersections FILE\n"
                         "       kavro-inspect onroad FILE < POINTS\n"
                         "       kavro-inspect render FILE OUT.png [--size WxH] [--eye x,y,z] [--at x,y,z]\n"
                         "       kavro-inspect traffic FILE --seconds S [--seed N] [--check]\n");
    return 2;
}

int Read(const std::string& path) {
    std::vector<std::string> tree;
    try {
        TFileStream file(path, TFileStream::fmOpenRead);
        ImportClass reader(file, {}, [&](int depth, DBObjectClass& object) {
            tree.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + object.ClassName());
        });
        DBObjectClass* top = reader.TopObject();
        const std::string version = ImportFileVersion;
        auto* project = ZvAs<ProjectClass>(top);
        // As opening a scene does: the project is current before its set-up starts the signals, whose
        // lamps follow the current project's rules.
        struct Current {
            explicit Current(ProjectClass* p) { CurrentProject = p; }
            ~Current() { CurrentProject = nullptr; }
        } current(project);
        if (project) project->CompleteLoading();
        std::printf("ok %s version=%s\n", top ? top->ClassName().c_str() : "none", version.c_str());
        for (const auto& line : tree)
            std::printf("%s\n", line.c_str());
        if (project)
            std::printf("project roads=%d intersections=%d models=%d textures=%d\n", project->GetRoadCount(),
                        project->GetIntersectionCount(), int(project->modelList.size()) - 1,
                        project->TextureCount());
        return 0;
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
}

// Reading a scene builds its ground, whose placeholder texture is drawn with a font, and some commands
// run the program's own control: the tool starts as the program does (application, message pump,
// settings), on Qt's off-screen platform, where the control draws through EGL. Qt's own remarks would
// mix with the output that other tools parse, so they go to the debug output.
// A copy of the tool away from the program's resources would read scenes otherwise than the program
// does, or fail on something unrelated: it says what it lacks and where it looked instead.
bool StartOffscreen(int& argc, char** argv) {
    const std::string folder = platform::ProgramFolder();
    const std::vector<std::string> missing = MissingProgramResources(folder);
    if (!missing.empty()) {
        std::string names;
        for (const std::string& name : missing)
            names += (names.empty() ? "" : ", ") + name;
        std::printf(
            "error: the program's resources are missing from %s (the tool's folder): %s; run the tool "
            "from the build folder, or copy them beside it\n",
            folder.c_str(), names.c_str());
        return false;
    }
    qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { DebugLog(text.toStdString()); });
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ProgramStartUp(argc, argv);
    return true;
}

// "WxH" with both in 1..16384.
bool ParseSize(const std::string& text, int& width, int& height) {
    char tail = 0;
    return std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &tail) == 2 && width >= 1 && height >= 1 &&
           width <= 16384 && height <= 16384;
}

bool ParseTriple(const std::string& text, ZvPointType& p) {
    double x, y, z;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%lf,%lf,%lf%c", &x, &y, &z, &tail) != 3) return false;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
    p = ZvPointType{float(x), float(y), float(z), 1};
    return true;
}

int Render(int argc, char** argv, const std::vector<std::string>& args) {
    ProjectSnapshotOptions options;
    for (size_t i = 3; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return Usage();
        ZvPointType p;
        if (args[i] == "--size") {
            if (!ParseSize(args[i + 1], options.width, options.height)) return Usage();
        } else if (args[i] == "--eye" && ParseTriple(args[i + 1], p)) {
            options.eye = p;
        } else if (args[i] == "--at" && ParseTriple(args[i + 1], p)) {
            options.at = p;
        } else {
            return Usage();
        }
    }
    if (!StartOffscreen(argc, argv)) return 1;
    return InspectRender(args[1], args[2], options);
}

int Traffic(int argc, char** argv, const std::vector<std::string>& args) {
    std::optional<double> seconds;
    std::optional<uint32_t> seed;
    bool check = false;
    for (size_t i = 2; i < args.size(); i += 2) {
        if (args[i] == "--check" && !check) {
            check = true;
            --i;
            continue;
        }
        if (i + 1 >= args.size()) return Usage();
        char tail = 0;
        double s = 0;
        unsigned long long n = 0;
        if (args[i] == "--seconds" && std::sscanf(args[i + 1].c_str(), "%lf%c", &s, &tail) == 1 &&
            std::isfinite(s) && s >= 0 && s <= 1e7) {
            seconds = s;
        } else if (args[i] == "--seed" && std::sscanf(args[i + 1].c_str(), "%llu%c", &n, &tail) == 1 &&
                   n <= 0xFFFFFFFFull && args[i + 1][0] != '-') {
            seed = uint32_t(n);
        } else {
            return Usage();
        }
    }
    if (!seconds) return Usage();
    if (!StartOffscreen(argc, argv)) return 1;
    return InspectTraffic(args[1], *seconds, seed, check);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && (args[0] == "read" || args[0] == "height" || args[0] == "roads" ||
                             args[0] == "onroad" || args[0] == "intersections")) {
        if (!StartOffscreen(argc, argv)) return 1;
        if (args[0] == "read") return Read(args[1]);
        if (args[0] == "height") return InspectHeight(args[1], std::cin);
        if (args[0] == "roads") return InspectRoads(args[1]);
        if (args[0] == "intersections") return InspectIntersections(args[1]);
        return InspectOnRoad(args[1], std::cin);
    }
    if (args.size() >= 3 && args[0] == "render") return Render(argc, argv, args);
    if (args.size() >= 4 && args[0] == "traffic") return Traffic(argc, argv, args);
    return Usage();
}
