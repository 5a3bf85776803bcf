#pragma once
#include "foundation/plugins/PluginManager.h"

// The services object the control's plug-in manager creates by class name. The control's own
// services interface for plug-ins comes with the plug-in issue; until then it serves what every
// host serves.
class TZvApplicationServices : public TupfStandardApplicationServices {
public:
    using TupfStandardApplicationServices::TupfStandardApplicationServices;
};
