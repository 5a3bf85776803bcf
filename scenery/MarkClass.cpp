/*
 * Holds the settings of a road marking and ties its lifetime to the current project. The
 * constructor takes the default side from that project, ImportField and Clone carry the same six
 * fields, and the destructor takes the mark out of the project's list. Everything else is left to
 * ObjectInstanceClass.
 */
#include "scenery/MarkClass.h"

#include "foundation/objectmodel/Import.h"
#include "project/ProjectClass.h"

ZV_DEFINE_CLASS(MarkClass, ObjectInstanceClass)

MarkClass::MarkClass(TObject* owner) : ObjectInstanceClass(owner) {
    // Gives 0 also when there is no current project.
    placement = CurrentProject && CurrentProject->DrivesOnRight() ? 1 : 0;
    GroupCount = 1;
    GroupSpacing = 50.0;
}

MarkClass::~MarkClass() {
    // Otherwise roadMarks would keep a pointer to a destroyed mark.
    if (CurrentProject) ProjectClass::RemoveFromArray(CurrentProject->roadMarks, this);
}

std::unique_ptr<DBObjectClass> MarkClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                ClassRef classRef) {
    std::unique_ptr<DBObjectClass> copy = ObjectInstanceClass::Clone(newOwner, referencesAsIndices, classRef);
    // The base class makes the copy from classRef, so the fields are set only if it really is a
    // MarkClass.
    if (auto* mark = ZvAs<MarkClass>(copy.get())) {
        mark->placement = placement;
        mark->offset = offset;
        mark->inLane = inLane;
        mark->lane = lane;
        mark->isSquare = isSquare;
        mark->length = length;
    }
    return copy;
}

bool MarkClass::ImportField(const std::string& name, const ImportIndexList& indices,
                            ImportVariantClass& value) {
    if (name == "placement")
        placement = uint8_t(value.AsInteger());
    else if (name == "offset")
        offset = ImportDistance(value);
    else if (name == "length")
        length = ImportDistance(value);
    else if (name == "inLane")
        inLane = value.AsBoolean();
    else if (name == "isSquare")
        isSquare = value.AsBoolean();
    else if (name == "lane")
        lane = value.AsInteger();
    else
        return ObjectInstanceClass::ImportField(name, indices, value);
    return true;
}
