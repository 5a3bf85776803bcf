#pragma once
#include <iosfwd>
#include <memory>
#include <string>

#include "project/ProjectSnapshot.h"

class ProjectClass;

// The scene read, resolved and generated as opening it generates it, without a view; or nothing once the
// reason it could not be read is printed.
std::unique_ptr<ProjectClass> BuildSceneOrReport(const std::string& file);
// For a command that ends the process once it has printed: the scene is left to the system, which takes its
// memory back whole at exit, rather than freed object by object, a share of the whole command that grows
// with the network.
void LeaveToTheSystem(std::unique_ptr<ProjectClass> project);
// Every road the opening left without a model, on standard error as "road left out: Road <n> "<name>":
// <why>"; the exit status that says so (4), or 0 when every road was built.
int ReportRoadsLeftOut(const ProjectClass& project);

// kavro-inspect's road commands. "roads", "onroad" and "render" open the scene through the program's own
// control, off-screen, as the program opens a scene file or a package. "roads": one line per road.
// "onroad": one road number per "x z" line of the input (0 when no road's footprint holds the point).
// "render": one more frame of the window drawn at the eye into a picture (the format by OUT's extension).
// "intersections": the scene built without a view; one line per intersection, then one indented line per
// fault, "<code> <text>". Each returns the exit status.
int InspectRoads(const std::string& file);
int InspectIntersections(const std::string& file);
int InspectOnRoad(const std::string& file, std::istream& queries);
int InspectRender(const std::string& file, const std::string& out, const ProjectSnapshotOptions& options);
