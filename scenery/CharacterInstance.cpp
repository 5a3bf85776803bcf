// Walking characters along their paths, and projectiles.
#include "scenery/CharacterInstance.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "alignment/curves/CurveBasics.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/FastTrig.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "project/ProjectClass.h"
#include "scenery/Q3Player.h"
#include "terrain/TerrainHeight.h"
#include "view/opengl/GLLights.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_CLASS(CharacterInstanceClass, MovingObjectInstanceClass)
ZV_DEFINE_ABSTRACT_CLASS(CharacterInstanceListClass, ObjectListClass)
ZV_DEFINE_CLASS(PhotonTorpedoInstanceClass, MovingObjectInstanceClass)

std::function<void()> PhotonTorpedoInstanceClass::FlightEnded;

CharacterInstanceListClass::CharacterInstanceListClass(bool ownsObjects) : ObjectListClass(ownsObjects) {
    ItemClass = &CharacterInstanceClass::Class;
}

CharacterInstanceClass* CharacterInstanceListClass::GetItem(int32_t i) const {
    return ZvAs<CharacterInstanceClass>(ObjectListClass::GetItem(i));
}

// Must run again whenever the character or scale changes, as Clone and AfterLoad do. A character
// scale of 1 and an instance scale of 1.2 give 3.6; without a character the radius is 0.
void CharacterInstanceClass::UpdateRadius() {
    Radius = character ? character->scale * scale * 3 : 0;
}

std::unique_ptr<DBObjectClass> CharacterInstanceClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                             ClassRef classRef) {
    auto base = MovingObjectInstanceClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* copy = ZvAs<CharacterInstanceClass>(base.get());
    if (!copy) return base;
    copy->character = character;
    // The two pending flags make the copy start afresh: its first Draw sets the skin and its first
    // Move goes to initialPosition, which replaces the pathDistance copied below.
    copy->skinPending = true;
    copy->startPending = true;
    copy->pathStart = pathStart;
    copy->pathEnd = pathEnd;
    copy->initialPosition = initialPosition;
    copy->skin = skin;
    copy->scale = scale;
    copy->width = width;
    copy->lastStep = lastStep;
    copy->pathDistance = pathDistance;
    copy->heading = heading;
    // The place in the list, which the characters themselves need not carry.
    copy->characterIndex = 0;
    // The project is looked up from the character, so the new owner does not matter. A negative
    // result for a character not in the list becomes 0, which AfterLoad treats as no character.
    if (character)
        if (auto* project = character->FindOwner<ProjectClass>(); project && project->characters)
            copy->characterIndex = std::max(project->characters->IndexOf(character), 0);
    copy->UpdateRadius();
    return base;
}

// Only stores values: the character number becomes a pointer in AfterLoad, which also brings the
// radius up to date with the imported scale.
bool CharacterInstanceClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                         ImportVariantClass& value) {
    if (name == "character") {
        characterIndex = value.AsInteger();
    } else if (name == "path") {
        AttachedCurveNumber = value.AsInteger();
    } else if (name == "pathStart") {
        pathStart = ImportDistance(value);
    } else if (name == "pathEnd") {
        pathEnd = ImportDistance(value);
    } else if (name == "pathInitialPosition") {
        initialPosition = ImportDistance(value);
    } else if (name == "skin") {
        skin = value.AsString();
    } else if (name == "scale") {
        scale = ImportDistance(value);
    } else if (name == "width") {
        width = ImportDistance(value);
    } else if (name == "end") {
        // The closing field arms both flags, so the first Move starts from the imported initial
        // position and the first Draw applies the imported skin, whatever order the fields came
        // in.
        startPending = true;
        skinPending = true;
    } else {
        return MovingObjectInstanceClass::ImportField(name, indices, value);
    }
    return true;
}

// The project's character list must be filled by now, as the 1-based index is turned into a
// pointer here. The pointer is cleared first so that a bad index cannot leave an old one behind.
void CharacterInstanceClass::AfterLoad() {
    ObjectInstanceClass::AfterLoad();
    character = nullptr;
    // An index outside the list leaves the instance without a character: it neither walks nor draws.
    if (auto* project = FindOwner<ProjectClass>())
        if (project->characters && characterIndex >= 1 && characterIndex <= project->characters->Count())
            character = project->characters->GetItem(characterIndex);
    UpdateRadius();
}

// Advances the distance along the path, then derives position and heading from it. Without an
// attached curve only the distance changes.
void CharacterInstanceClass::Move(int32_t, const MoveTime& dT) {
    const double dt = dT.Seconds();
    if (startPending) {
        pathDistance = initialPosition;
        startPending = false;
    }
    // 0.277777778 is 1/3.6, the factor from km/h to m/s: a speed of 3.6 over half a second adds
    // 0.5. Without a character the speed counts as 0.
    pathDistance += (character ? character->speed : 0) * 0.277777778 * dt;
    if (AttachedCurve) {
        // The overshoot is carried over, so the pace stays even across the restart: with a range
        // of 10 to 50, a distance of 50.3 becomes 10.3.
        if (pathDistance > pathEnd) pathDistance = pathDistance - pathEnd + pathStart;
        Position = AttachedCurve->GetPointAt(pathDistance);
        Centre = Position;
        // The walking direction is taken from a second point 1 further along the curve.
        const ZvPointType ahead = AttachedCurve->GetPointAt(pathDistance + 1);
        const ZvPointType d = VectorNormalise(VectorSubtract(ahead, Position));
        // The arc cosine gives only 0 to 180 degrees, so the sign comes from z. Walking towards +z
        // gives d.x = 0 and 90 degrees, turned into -90, which rotates the model's x axis onto +z.
        heading = FastArcCos(d.x) * 180 / std::numbers::pi;
        if (ahead.z > Position.z) heading = -heading;
    }
    lastStep = dt;
}

void CharacterInstanceClass::Draw(TZvOpenGL* view, bool selected) {
    if (CurrentRenderPass != 0 && CurrentRenderPass != 3 && CurrentRenderPass != 6) return;
    if (!character || !view) return;
    // GL applies these to the model in reverse order: it is scaled along its own axes, then
    // turned, then moved. Scaling after the turn would stretch it along the world's axes.
    glPushMatrix();
    glTranslated(Position.x, Position.y, Position.z);
    glRotated(heading, 0, 1, 0);
    // Width affects only the horizontal axes and multiplies with scale: width 0.5 and scale 1.2
    // give 0.6 across and 1.2 in height.
    glScaled(width, 1, width);
    glScaled(scale, scale, scale);
    // Instances that share a character each put their own skin on it as they are drawn.
    if (skinPending) {
        skinPending = false;
        character->SetCurrentSkin(skin);
    } else if (character->currentSkin != skin) {
        character->SetCurrentSkin(skin);
    }
    character->Draw(*view, false);
    glPopMatrix();
    // Runs after the pop, so the base class draws with the caller's matrix and not the
    // character's.
    ObjectInstanceClass::Draw(view, selected);
}

// Flies along a line by distance from the start point, or drops straight down once falling. Hiding
// the torpedo ends the flight, and further calls then return at once.
void PhotonTorpedoInstanceClass::Move(int32_t, const MoveTime& dT) {
    if (!IsVisible) return;
    const double s = Speed / 60.0 / 60.0 * dT.Seconds();
    auto advance = [&] { Distance += Direction == 1 ? -s : s; };
    // Minus infinity lets the fall below go on unchecked when no terrain height has been looked
    // up.
    double ground = -HUGE_VAL;
    if (mode == 1) {
        // Direction 1 makes advance subtract, which brings the torpedo back. A flight line shorter
        // than 800 ends the flight before this turn is reached.
        if (Distance > 800) Direction = 1;
        advance();
    } else if (mode == 2) {
        if (Distance > 500) {
            fallSpeed = 0;
            falling = true;
        }
        if (falling) {
            ground = TerrainHeightAt(Position.x, Position.z);
            fallSpeed += s / 2;
        }
        // Keeps growing during the fall, although the position no longer depends on it, so that
        // the distance test below still ends the flight.
        Distance += s;
    }
    if (falling) {
        Position.y = float(std::max(Position.y - fallSpeed, ground));
    } else {
        advance();
        // The position is worked out anew from the start point each time, so rounding errors do
        // not add up over the flight.
        const ZvPointType d = VectorNormalise(VectorSubtract(PathEnd, PathStart));
        Position.x = float(startPoint.x + d.x * Distance);
        Position.y = float(startPoint.y + d.y * Distance);
        Position.z = float(startPoint.z + d.z * Distance);
    }
    const ZvPointType line = VectorSubtract(PathStart, PathEnd);
    const double reach =
        std::sqrt(double(line.x) * line.x + double(line.y) * line.y + double(line.z) * line.z);
    // Ends beyond the line's length on the way out, or below 0 on the way back. The light is
    // switched off in the view that last drew the torpedo, if there was one.
    if (Distance > reach || Distance < 0) {
        IsVisible = false;
        PlayingSound = false;
        if (lightView_) lightView_->Lights()->GetByIndex(GL_LIGHT6)->IsOn = false;
        // Called once per flight, as IsVisible is already false. The callback must leave this
        // object alive, because PositionChanged still follows.
        if (FlightEnded) FlightEnded();
    }
    PositionChanged(Position);
}

void PhotonTorpedoInstanceClass::Draw(TZvOpenGL* view, bool selected) {
    if (view) {
        // Remembered so that Move, which gets no view, can switch the light off at the end of the
        // flight.
        lightView_ = view;
        GLOneLightClass& light = *view->Lights()->GetByIndex(GL_LIGHT6);
        light.Position = GLPointClass(Position.x, Position.y, Position.z, 1);
        light.Diffuse = GLColourClass(1.0f, 0.5f, 0.0f, 1);
        light.IsOn = true;
        light.Apply();
    }
    glColor3f(1.0f, 0.5f, 0.0f);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    // Texture 0 with no image leaves the plain orange colour set above.
    glBindTexture(GL_TEXTURE_2D, 0);
    glEnable(GL_BLEND);
    // Adds the colour to what is already on screen, so the square glows and brightens the
    // background instead of covering it.
    glBlendFunc(GL_ONE, GL_ONE);
    glPushMatrix();
    glTranslated(Position.x, Position.y, Position.z);
    // Must follow the translation, so that the square turns about its own centre.
    FaceCameraVertical();
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glTexCoord2f(1, 1);
    glVertex3f(10, 10, 0);
    glTexCoord2f(0, 1);
    glVertex3f(-10, 10, 0);
    glTexCoord2f(0, 0);
    glVertex3f(-10, -10, 0);
    glTexCoord2f(1, 0);
    glVertex3f(10, -10, 0);
    glEnd();
    glPopMatrix();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    ObjectInstanceClass::Draw(view, selected);
}
