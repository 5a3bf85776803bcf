/*
 * Writes a fixed value into each switch of two lists, the first turned on and the second off. A
 * switch named in neither list keeps the value it had before the call.
 */
#include "project/ViewerSwitches.h"

#include "foundation/helpers/DisplaySwitches.h"

void SetViewerStartSwitches() {
    for (DisplayType on : {_StreetMap, _Road, _RoadSign, _Trees, _Models, _Backdrops, _Shoreline, _Sky, _Moon,
                           _Stars, _Sun, _SunFlare, _SunLight, _EyeLight})
        DisplaySwitches[on] = true;
    for (DisplayType off :
         {_WireFrame, _TransparentGround, _FlightPath, _Shadows, _Fog, _Weather, _Clouds, _SpotLight,
          _Compass, _Cockpit, _Dashboard, _PositionMap, _RotatePositionMap, _ShowCurrentDateTime, _Sound})
        DisplaySwitches[off] = false;
}
