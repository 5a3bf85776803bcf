#include "tests/support/OffscreenAppEnvironment.h"
