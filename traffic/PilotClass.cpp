#include "traffic/PilotClass.h"

ZV_DEFINE_CLASS(PilotClass, DBObjectClass)
