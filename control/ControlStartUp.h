#pragma once
#include <string>
#include <vector>

// What loading the control's module does: the plug-in services class registered by name, so that
// the form's plug-in manager can create it. Runs once however often it is called.
void ControlModuleStartUp();

// What the host program does first: the settings environment made (once), the version texts,
// the shared helpers, the "-VSS" switch and the control's module start-up.
void ProgramStartUp(const std::vector<std::string>& args);
