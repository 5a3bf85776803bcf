#pragma once
#include <memory>
#include <string>

class ProjectClass;

// Two numbers separated by blanks, nothing else.
bool ParsePoint(const std::string& line, double& x, double& z);
// Reads a scene file whose root is a project; failures are exceptions.
std::unique_ptr<ProjectClass> ReadProjectFile(const std::string& file);
