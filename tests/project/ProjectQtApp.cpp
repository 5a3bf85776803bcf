// The shared "No Texture Applied" placeholder draws its caption with a real font.
#include "tests/support/OffscreenAppEnvironment.h"
