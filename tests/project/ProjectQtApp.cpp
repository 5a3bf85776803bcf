// Added signs take the placeholder texture, whose caption is drawn with a real font.
#include "tests/support/ProgramStartEnvironment.h"
