#pragma once
#include <iosfwd>
#include <memory>
#include <string>

#include "project/ProjectSnapshot.h"

class ProjectClass;

// The scene read, resolved and generated (with findIntersections as opening it generates it), or nothing
// once the reason it could not be read is printed.
std::unique_ptr<ProjectClass> BuildSceneOrReport(const std::string& file, bool findIntersections = false);

// kavro-inspect's road commands. "roads": reads the scene, builds every road's model through the
// scene generation and its chunks, and prints one line per road. "onroad": the same build, then one road
// number per "x z" line of the input (0 when no road's footprint holds the point). The exit status.
int InspectRoads(const std::string& file);
// "intersections": the same build, the scene's intersections made after the roads; one line per
// intersection, "intersection <n> roads=<count> faults=<count>", then one indented line per fault,
// "<code> <text>".
int InspectIntersections(const std::string& file);
int InspectOnRoad(const std::string& file, std::istream& queries);
// "render": the same build, then one frame drawn headless into a picture (the format by OUT's extension).
int InspectRender(const std::string& file, const std::string& out, const ProjectSnapshotOptions& options);
