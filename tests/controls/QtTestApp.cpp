#include "tests/support/ProgramStartEnvironment.h"
