#pragma once
#include "project/ProjectClass.h"

// A project being read or set up is reached as the current one (objects find their project, the signals
// their country's rules); the one current before is given back, whatever fails.
class CurrentProjectScope {
public:
    explicit CurrentProjectScope(ProjectClass* project) : previous_(CurrentProject) {
        CurrentProject = project;
    }
    ~CurrentProjectScope() { CurrentProject = previous_; }
    CurrentProjectScope(const CurrentProjectScope&) = delete;
    CurrentProjectScope& operator=(const CurrentProjectScope&) = delete;

private:
    ProjectClass* previous_;
};
