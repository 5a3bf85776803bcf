// The placeholder textures are captioned with a real font: an application object is needed.
#include "tests/support/ProgramStartEnvironment.h"
