/*
 * Copies and loads what moving objects add to a placed object: speed, path, lane and the car they
 * follow. Clone lets ObjectInstanceClass copy its part first and then adds its own fields.
 * ImportField takes the names it knows and passes the rest on to that class.
 */
#include "models/instances/MovingObjectInstance.h"

#include "foundation/objectmodel/Import.h"
#include "platform/ZvAssert.h"

ZV_DEFINE_ABSTRACT_CLASS(MovingObjectInstanceClass, ObjectInstanceClass)

MovingObjectInstanceClass::MovingObjectInstanceClass(TObject* owner) : ObjectInstanceClass(owner) {}

// Next, Previous, Moving and Finished are not copied here, so this step does not link the clone
// into a chain of cars.
std::unique_ptr<DBObjectClass> MovingObjectInstanceClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                                ClassRef classRef) {
    auto base = ObjectInstanceClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* copy = ZvAs<MovingObjectInstanceClass>(base.get());
    ZV_ASSERT(copy, "Clone: not a moving object");
    copy->Followed = Followed;
    copy->FollowDistance = FollowDistance;
    copy->Follower = Follower;
    copy->Direction = Direction;
    copy->InitialSpeed = InitialSpeed;
    copy->Speed = Speed;
    copy->Pitch = Pitch;
    copy->Roll = Roll;
    copy->InitialPosition = InitialPosition;
    copy->InitialPositionAllLaps = InitialPositionAllLaps;
    copy->DontRotate = DontRotate;
    copy->PathStart = PathStart;
    copy->PathEnd = PathEnd;
    copy->Conditions = Conditions;
    copy->AppearPosition = AppearPosition;
    copy->Road = Road;
    copy->Lane = Lane;
    copy->FollowID = FollowID;
    // Refreshes the number from the car now followed, so that the copy can name it by ID even if
    // FollowID was out of date.
    if (referencesAsIndices && Followed) copy->FollowID = Followed->ID;
    return base;
}

bool MovingObjectInstanceClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                            ImportVariantClass& value) {
    if (name == "speed") {
        Speed = value.AsInteger();
        // Files without "initialSpeed" start at the given speed. The order counts: speed 60
        // followed by initialSpeed 40 gives 60 and 40, while the reverse gives 60 for both.
        InitialSpeed = Speed;
    } else if (name == "initialSpeed") {
        InitialSpeed = value.AsInteger();
    } else if (name == "tiltAngle") {
    } else if (name == "direction") {
        Direction = static_cast<uint8_t>(value.AsInteger());
    } else if (name == "initialPosition") {
        InitialPosition = ImportDistance(value);
    } else if (name == "initialPositionAllLaps") {
        InitialPositionAllLaps = value.AsBoolean();
    } else if (name == "appearPosition") {
        AppearPosition = ImportDistance(value);
    } else if (name == "conditions") {
        Conditions = value.AsBoolean();
    } else if (name == "lane") {
        Lane = value.AsInteger();
    } else if (name == "dontRotate") {
        DontRotate = value.AsBoolean();
    } else if (name == "soundFile") {
        SoundFile = value.AsString();
    } else if (name == "followWho") {
        // Keeps the number alone; Followed is not set here.
        FollowID = value.AsInteger();
    } else if (name == "followDistance") {
        FollowDistance = ImportDistance(value);
    } else {
        return ObjectInstanceClass::ImportField(name, indices, value);
    }
    return true;
}
