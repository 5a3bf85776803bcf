// Textures read with a scene are captioned with a real font: an application object is needed.
#include "tests/support/ProgramStartEnvironment.h"
