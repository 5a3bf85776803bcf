// The showcase's fly-over tour as the pictures and the benchmark look along it: the program's frame in a
// view set up as its window sets it up, the eye on the tour looking 40 m ahead.
#pragma once

#include <cstdint>

#include "project/ProjectClass.h"
#include "scenery/SceneryCurves.h"
#include "view/opengl/ZvOpenGL.h"

namespace tour_view {

inline FlightPath3DClass* FindTour(ProjectClass& project) {
    for (int32_t i = 1; i <= project.flightPaths3D->Count(); ++i)
        if (project.flightPaths3D->Items(i)->FriendlyName == "Tour") return project.flightPaths3D->Items(i);
    return nullptr;
}

// The frame state lives with the caller: it carries the water's reflections from frame to frame.
inline void Prepare(TZvOpenGL& view, ProjectClass& project, ProjectClass::FrameStateType& frame) {
    GLCameraClass& camera = *view.Camera();
    camera.MinViewDistance = 1;
    camera.MaxViewDistance = 2550;
    camera.ViewAngle = 45;
    view.OnPaint = [&view, &project, &frame](int32_t mode) {
        frame.mode = uint32_t(mode);
        project.DrawFrame(view, frame);
    };
}

inline void LookAlong(TZvOpenGL& view, FlightPath3DClass& tour, double d) {
    const ZvPointType eye = tour.GetPointAt(d), ahead = tour.GetPointAt(d + 40);
    view.Camera()->Eye = GLPointClass(eye.x, eye.y, eye.z, 1);
    view.Camera()->ViewPoint = GLPointClass(ahead.x, ahead.y, ahead.z, 1);
}

} // namespace tour_view
