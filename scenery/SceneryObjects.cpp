/*
 * Holds the class definition of the plane instance, a moving object.
 */
#include "scenery/SceneryObjects.h"

ZV_DEFINE_CLASS(PlaneInstanceClass, MovingObjectInstanceClass)
