#pragma once
// A scene opened by the program's own control, off-screen: the same opening path, the same frames and
// the same drawing as the window, so that what the tool reads or draws is what the program shows.
#include <memory>
#include <optional>
#include <string>

#include "foundation/objectmodel/ZvPoint.h"

class ProjectClass;
class TActiveFormX;
class TBitmap;

class ProgramScene {
public:
    // The control's settings are read from a copy of the user's, so that its writes (the recent files)
    // leave the user's as they were.
    ProgramScene();
    ~ProgramScene();
    ProgramScene(const ProgramScene&) = delete;
    ProgramScene& operator=(const ProgramScene&) = delete;

    // A scene file (".rd", ".rdc") as File > Open opens it; anything else as a scene package, as the host
    // program opens the one named on its command line. The view is width x height pixels. False with the
    // reason when no scene came up.
    bool Open(const std::string& file, int width, int height, std::string& error);
    // The open scene; nullptr before Open succeeded.
    ProjectClass* Project() const;

    // One more frame of the window at the eye, looking at the point, read back. Without an eye the
    // program's start camera stays.
    bool Render(const std::optional<ZvPointType>& eye, const std::optional<ZvPointType>& at, TBitmap& picture,
                std::string& error);

private:
    std::string configFolder_;
    std::unique_ptr<TActiveFormX> form_;
    std::string message_;
    int width_ = 0, height_ = 0;
};
