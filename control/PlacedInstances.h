#pragma once
// The placed models and the road models of the current project, which the form's keys, its script
// runs and their actions address together.
#include "models/instances/ObjectInstance.h"
#include "project/ProjectClass.h"

template <class F> void ForEachPlacedInstance(F f) {
    if (!CurrentProject) return;
    for (DBObjectArray* list : {&CurrentProject->ModelInstances, &CurrentProject->RoadModelInstances})
        for (size_t i = 1; i < list->size(); ++i)
            if (auto* object = ZvAs<ObjectInstanceClass>((*list)[i])) f(*object);
}
