// The placeholder ground texture draws its caption with a real font: an application object is needed.
#include "tests/support/ProgramStartEnvironment.h"
