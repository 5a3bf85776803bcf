#include "project/ScriptClass.h"

ZV_DEFINE_CLASS(ScriptClass, DBObjectClass)
