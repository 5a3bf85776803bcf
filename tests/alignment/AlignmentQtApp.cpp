// Text on the plan canvas needs fonts, and fonts an application object.
#include "tests/support/ProgramStartEnvironment.h"
