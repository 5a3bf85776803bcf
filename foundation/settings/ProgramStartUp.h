#pragma once

// What the program does first, before any window: the application object with
// the message pump on its event loop installed, the settings environment, the
// shared helpers and the "-VSS" switch. The tests start the same way. The first
// call does it (argc and argv must outlive the program); later calls change
// nothing.
void ProgramStartUp(int& argc, char** argv);
