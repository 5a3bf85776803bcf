// Reading ground builds its placeholder texture, whose caption is drawn with a real font: an application
// object is needed.
#include "tests/support/ProgramStartEnvironment.h"
