// The views of these tests caption their placeholder textures with a real font: an application object is
// needed.
#include "tests/support/ProgramStartEnvironment.h"
