/*
 * Keeps a model that stands beside a road: its side, its offset and its extra turn. The
 * constructor picks a side and the wire attachments, ImportField replaces the placement with what
 * the scene holds, and ApplyTransform turns the result into the drawing matrix. Position, Dy and
 * Angle are only read here.
 */
#include <GL/gl.h>

#include <string>

#include "foundation/objectmodel/Import.h"
#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "scenery/SceneryObjects.h"

ZV_DEFINE_CLASS(RoadModelInstanceClass, ModelInstanceClass)

namespace roadmodel {

constexpr double RadToDeg = 180.0 / 3.14159265358979323846;

AttachmentPointType Attachment(double across, double depth) {
    AttachmentPointType a;
    a.Point[0] = across;
    a.Point[1] = depth;
    a.Size = 1;
    a.Droop = 2.0;
    return a;
}

} // namespace roadmodel

RoadModelInstanceClass::RoadModelInstanceClass(TObject* owner) : ModelInstanceClass(owner) {
    // Starts on the right edge where the project drives on the right, and on the left edge
    // otherwise or with no project.
    placement = CurrentProject && CurrentProject->DrivesOnRight() ? 1 : 0;
    GroupCount = 1;
    GroupSpacing = 50.0;
    // A pole beside a road carries two cross-arms of two wires each.
    AttachmentPoints = {AttachmentPointType{}, roadmodel::Attachment(0.5, 0.05),
                        roadmodel::Attachment(-0.5, 0.05), roadmodel::Attachment(0.5, 0.9),
                        roadmodel::Attachment(-0.5, 0.9)};
}

RoadModelInstanceClass::~RoadModelInstanceClass() {
    // Power lines tied to this model go before the model leaves the project's array, while it is
    // still a whole object.
    if (CurrentProject) CurrentProject->RemovePowerLinesOf(this);
    if (CurrentProject) ProjectClass::RemoveFromArray(CurrentProject->RoadModelInstances, this);
}

std::unique_ptr<DBObjectClass> RoadModelInstanceClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                             ClassRef classRef) {
    auto base = ModelInstanceClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* copy = ZvAs<RoadModelInstanceClass>(base.get());
    ZV_ASSERT(copy, "Clone: not a road model");
    copy->placement = placement;
    copy->offset = offset;
    copy->rotate = rotate;
    return base;
}

bool RoadModelInstanceClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                         ImportVariantClass& value) {
    if (name == "placement") {
        placement = uint8_t(value.AsInteger());
    } else if (name == "offset") {
        offset = ImportDistance(value);
    } else if (name == "rotate") {
        rotate = ImportDistance(value);
    } else if (name == "end") {
        // Road models have no scale of their own: one from the file would leave the drawing and the
        // bounds at odds, so the model stands at its own size.
        if (Scale != 1.0) {
            DebugLog("Road model " + std::to_string(ID) + " keeps scale 1, not " + std::to_string(Scale));
            Scale = 1.0;
        }
        Loaded = true;
        return ModelInstanceClass::ImportField(name, indices, value);
    } else {
        return ModelInstanceClass::ImportField(name, indices, value);
    }
    return true;
}

// A description of the model's own wins; otherwise one is made from its place along the curve and
// the model name, which is empty when no model is set.
std::string RoadModelInstanceClass::GetDescription() {
    std::string d = TrimmedDescription();
    if (!d.empty()) return d;
    return DescribeAlongCurve(Model ? Model->Name : std::string());
}

// OpenGL applies the last call to the vertices first, so the model turns about its own origin and
// is then moved. Angle is in radians but rotate in degrees: pi/2, 10 and the right edge add up to
// 90 + 10 + 180 = 280 degrees.
void RoadModelInstanceClass::ApplyTransform() {
    glTranslated(Position.x, Position.y + Dy, Position.z);
    glRotated(Angle * roadmodel::RadToDeg, 0, 1, 0);
    glRotated(rotate, 0, 1, 0);
    if (placement == 1) glRotated(180, 0, 1, 0);
}
