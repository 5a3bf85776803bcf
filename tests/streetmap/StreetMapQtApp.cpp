// Plan canvases and the placeholder picture draw with real fonts: an application object is needed.
#include "tests/support/ProgramStartEnvironment.h"
