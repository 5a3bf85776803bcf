// Plan drawing needs an application object.
#include "tests/support/ProgramStartEnvironment.h"
