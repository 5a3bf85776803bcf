/*
 * Holds the class definitions for the river, backdrop and flight path curves and for their lists.
 */
#include "scenery/SceneryCurves.h"

ZV_DEFINE_CLASS(RiverClass, PathClass)
ZV_DEFINE_CLASS(BackdropClass, PathClass)
ZV_DEFINE_CLASS(FlightPath3DClass, PiecewiseHermiteCurveClass)
ZV_DEFINE_ABSTRACT_CLASS(RiverListClass, ObjectListClass)
ZV_DEFINE_ABSTRACT_CLASS(BackdropListClass, ObjectListClass)
ZV_DEFINE_ABSTRACT_CLASS(FlightPath3DListClass, ObjectListClass)
