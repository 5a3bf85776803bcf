// Plan drawing needs an application object.
#include "tests/support/OffscreenAppEnvironment.h"
