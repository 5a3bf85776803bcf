#pragma once
// One frame of a project drawn without a window, into a picture.
#include <optional>

#include "foundation/objectmodel/ZvPoint.h"

class ProjectClass;
class TBitmap;

struct ProjectSnapshotOptions {
    int width = 1280;
    int height = 720;
    // Unset: above the scene's centre, looking down on it at 45 degrees.
    std::optional<ZvPointType> eye;
    std::optional<ZvPointType> at;
};

// The box around the ground and the road chunks: its centre and its largest plan extent.
void ProjectSceneBounds(const ProjectClass& project, ZvPointType& centre, double& extent);

// Draws every built thing of the project once from a headless view (EGL); throws when no headless
// context can be made. The view's display lists go with it.
void RenderProjectSnapshot(ProjectClass& project, const ProjectSnapshotOptions& options, TBitmap& picture);
