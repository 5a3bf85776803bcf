/*
 * Models a sign that stands on one pole at the roadside or is held between two poles, and draws it
 * with fixed-function OpenGL. LateralExtent and BoardDrawHeight turn the stored measures into the
 * board's rectangle, in local axes where y is up, z runs along the board and x is its normal.
 * UpdateBounds and Draw both start from that rectangle, so a change to either helper moves the
 * bounding sphere and the picture together. The mask for a plain-coloured back lives on the
 * texture object, not on the sign, so signs with the same texture share it; RebuildBack makes the
 * next visible Draw discard it.
 */
#include "models/instances/SignInstance.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/helpers/Angles.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Bitmap.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
// Plug-ins hand roads over as their interface.
#include "roads/RoadClass.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_CLASS(SignInstanceClass, ObjectInstanceClass)

void* SignInstanceClass::GetInterface(const TGUID& iid) {
    // The cast has to happen here: the caller receives a void pointer and could no longer adjust
    // it to the interface's subobject.
    if (iid == IZvSignInstance::IID) return static_cast<IZvSignInstance*>(this);
    return ObjectInstanceClass::GetInterface(iid);
}

IZvRoad* SignInstanceClass::GetRoad() {
    RoadClass* road = ObjectInstanceClass::GetRoad();
    return road ? static_cast<IZvRoad*>(road) : nullptr;
}

// Null detaches the sign. Otherwise the interface is traced back to its object, since the base
// class stores a RoadClass.
void SignInstanceClass::SetRoad(IZvRoad* road) {
    RoadClass* object = road ? ZvAs<RoadClass>(road->GetObject()) : nullptr;
    // A sign measures its distance along a road of the scene, never along a stranger's object.
    ZV_ASSERT(!road || object, "SetRoad: not a road of the scene");
    ObjectInstanceClass::SetRoad(object);
}

namespace signinstance {

constexpr double RadToDeg = 180.0 / 3.14159265358979323846;

// Red is in the lowest byte, then green, then blue: 0x0080FF gives red 1.0, green about 0.5 and
// blue 0. The top byte is ignored and the material is opaque.
void SetWindowsColour(uint32_t colour) {
    const float c[4] = {static_cast<float>(colour & 0xFF) / 255.0f,
                        static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                        static_cast<float>((colour >> 16) & 0xFF) / 255.0f, 1.0f};
    SetMaterialColour(c);
}

} // namespace signinstance

SignInstanceClass::SignInstanceClass(TObject* owner) : ObjectInstanceClass(owner) {
    // Without a current project the sign gets placement 0, as it does where traffic drives on the
    // left.
    Placement = CurrentProject && CurrentProject->DrivesOnRight() ? 3 : 0;
    GroupCount = 1;
    GroupSpacing = 100.0;
    AttachedCurve = nullptr;
}

SignInstanceClass::~SignInstanceClass() {
    // The project's list holds plain pointers, so the sign must leave it before its memory goes.
    if (CurrentProject) ProjectClass::RemoveFromArray(CurrentProject->SignInstances, this);
}

// A square board is as high as the larger of its height and width, plus both offsets. With
// BoardHeight 1, LeftX -1.5, RightX 1.5 and offsets of 0.5 each, the result is max(1, 3) + 1 = 4.
double SignInstanceClass::BoardDrawHeight() const {
    if (KeepSquare) return std::max(BoardHeight, std::fabs(RightX - LeftX)) + LeftOffset + RightOffset;
    return BoardHeight;
}

// The shift is returned apart from the edges because it moves the pole too and is applied outside
// the sign's own rotation. With LeftX -1, RightX 1 and BoardOffset 0.5, placement 0 spans -0.5 to
// 1.5, and placement 3 spans -1.5 to 0.5 with the shift negated.
void SignInstanceClass::LateralExtent(double& zmin, double& zmax, double& shift) const {
    if (Placement == 0) {
        zmin = LeftX + BoardOffset;
        zmax = RightX + BoardOffset;
        shift = Offset;
    } else if (Placement == 3) {
        zmin = LeftX - BoardOffset;
        zmax = RightX - BoardOffset;
        shift = -Offset;
    } else {
        zmin = LeftX - LeftOffset;
        zmax = RightX + RightOffset;
        shift = 0;
    }
}

void SignInstanceClass::UpdateBounds() {
    double z1, z2, shift;
    LateralExtent(z1, z2, shift);
    // Zero is included so that the sphere also reaches a pole standing at the local origin when
    // the board lies wholly to one side.
    const double zmin = std::min(z1, 0.0), zmax = std::max(z2, 0.0);
    const double H = BoardDrawHeight();
    Radius = std::hypot(PoleHeight + H, zmax - zmin) / 2;
    double px = 0, pz = zmin + (zmax - zmin) / 2;
    // Turns the centre about the vertical axis. Its sense is opposite to glRotated about y, hence
    // the negated angles below.
    auto turn = [&](double angle) {
        const double c = std::cos(angle), s = std::sin(angle);
        const double x = px * c - pz * s, z = px * s + pz * c;
        px = x;
        pz = z;
    };
    // Same steps as the matrix calls in Draw, in reverse order because OpenGL applies the last
    // call to a vertex first: own rotation, shift, then Angle. Rotate is in degrees, while Angle
    // is in radians.
    if (IsRoadside()) turn(-Rotate * DegToRad);
    pz += shift;
    turn(-Angle);
    Centre.x = static_cast<float>(Position.x + px);
    Centre.z = static_cast<float>(Position.z + pz);
    Centre.y = static_cast<float>(Position.y + Dy + (PoleHeight + H) / 2);
}

std::string SignInstanceClass::GetDescription() {
    std::string d = TrimmedDescription();
    if (!d.empty()) return d;
    return DescribeAlongCurve(Texture ? FileNameWithoutExtension(Texture->fileName) : std::string());
}

// Returns true once a field is taken; names not listed here go to the base class, whose answer is
// passed on.
bool SignInstanceClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                    ImportVariantClass& value) {
    if (name == "placement")
        Placement = static_cast<uint8_t>(value.AsInteger());
    else if (name == "keepSquare")
        KeepSquare = value.AsBoolean();
    else if (name == "alpha")
        Alpha = value.AsBoolean();
    else if (name == "grayBack")
        GreyBack = value.AsBoolean();
    else if (name == "leftX")
        LeftX = ImportDistance(value);
    else if (name == "rightX")
        RightX = ImportDistance(value);
    else if (name == "poleHeight")
        PoleHeight = ImportDistance(value);
    else if (name == "poleWidth")
        PoleWidth = ImportDistance(value);
    else if (name == "boardHeight")
        BoardHeight = ImportDistance(value);
    else if (name == "boardWidth")
        BoardWidth = ImportDistance(value);
    else if (name == "rotate")
        Rotate = ImportDistance(value);
    else if (name == "offset")
        Offset = ImportDistance(value);
    else if (name == "boardOffset")
        BoardOffset = ImportDistance(value);
    else if (name == "leftOffset")
        LeftOffset = ImportDistance(value);
    else if (name == "rightOffset")
        RightOffset = ImportDistance(value);
    else if (name == "backColour")
        BackColour = static_cast<uint32_t>(value.AsInteger());
    else if (name == "poleColour")
        PoleColour = static_cast<uint32_t>(value.AsInteger());
    else if (name == "poleShape")
        PoleShape = static_cast<uint8_t>(value.AsInteger());
    else if (name == "left")
        Left = value.AsBoolean();
    else if (name == "overhead") {
        // Reads Left as it is at this moment, so "left" has to be imported before "overhead".
        // Overhead gives 1 for left and 4 otherwise; not overhead gives 0 or 3. Any placement
        // imported earlier is overwritten.
        const bool overhead = value.AsBoolean();
        Placement = overhead ? (Left ? 1 : 4) : (Left ? 0 : 3);
    } else
        return ObjectInstanceClass::ImportField(name, indices, value);
    return true;
}

std::unique_ptr<DBObjectClass> SignInstanceClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                        ClassRef classRef) {
    auto base = ObjectInstanceClass::Clone(newOwner, referencesAsIndices, classRef);
    // Only a typed view of the object; base keeps ownership. A new sign field has to be added to
    // the copies below, or clones will keep its default.
    auto* copy = ZvAs<SignInstanceClass>(base.get());
    ZV_ASSERT(copy, "Clone: not a sign");
    copy->Placement = Placement;
    copy->KeepSquare = KeepSquare;
    copy->Alpha = Alpha;
    copy->GreyBack = GreyBack;
    copy->LeftX = LeftX;
    copy->RightX = RightX;
    copy->PoleHeight = PoleHeight;
    copy->PoleWidth = PoleWidth;
    copy->BoardHeight = BoardHeight;
    copy->BoardWidth = BoardWidth;
    copy->Rotate = Rotate;
    copy->Offset = Offset;
    copy->BoardOffset = BoardOffset;
    copy->LeftOffset = LeftOffset;
    copy->RightOffset = RightOffset;
    copy->RebuildBack = RebuildBack;
    copy->BackColour = BackColour;
    copy->PoleColour = PoleColour;
    copy->PoleShape = PoleShape;
    copy->Left = Left;
    return base;
}

// Turns each pixel that is not black white and leaves black ones as they are, giving a silhouette
// that can take on BackColour. Texture must not be null; Draw checks this before calling.
void SignInstanceClass::BuildMaskTexture(TZvOpenGL& view) {
    TBitmap bitmap;
    Texture->CopyToBitmap(bitmap);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if ((bitmap.Pixel(x, y) & 0xFFFFFFu) != 0) bitmap.SetPixel(x, y, 0xFFFFFFFFu);
    Texture->MaskTexture = TextureClass::CreateFromBitmap(CurrentProject, bitmap);
    Texture->MaskTexture->UploadTransparentClamped(view);
    Texture->MaskTexture->MarkUsed(view);
}

// Draws an upright box without end faces, centred on z, and for a direction of 1 or -1 an arm
// towards greater or smaller z. With PoleWidth 0.2, top 6, z -3 and a board 6 wide, direction 1
// gives an arm from z -3 to 3 between heights 5.8 and 6.
void SignInstanceClass::DrawPole(double z, double top, int armDirection) const {
    const double h = PoleWidth / 2;
    auto column = [&](double x0, double x1, double y0, double y1, double z0, double z1) {
        glBegin(GL_QUADS);
        glNormal3d(1, 0, 0);
        glVertex3d(x1, y0, z1), glVertex3d(x1, y0, z0), glVertex3d(x1, y1, z0), glVertex3d(x1, y1, z1);
        glNormal3d(-1, 0, 0);
        glVertex3d(x0, y0, z0), glVertex3d(x0, y0, z1), glVertex3d(x0, y1, z1), glVertex3d(x0, y1, z0);
        glNormal3d(0, 0, 1);
        glVertex3d(x0, y0, z1), glVertex3d(x1, y0, z1), glVertex3d(x1, y1, z1), glVertex3d(x0, y1, z1);
        glNormal3d(0, 0, -1);
        glVertex3d(x1, y0, z0), glVertex3d(x0, y0, z0), glVertex3d(x0, y1, z0), glVertex3d(x1, y1, z0);
        glEnd();
    };
    column(-h, h, 0, top, z - h, z + h);
    if (armDirection == 0) return;
    // The arm runs along z at the board's top: its four sides face up, down and across.
    const double z0 = z, z1 = z + armDirection * std::fabs(RightX - LeftX);
    // Sorting the ends keeps the vertex order, and so the facing of the sides, the same for both
    // arm directions.
    const double za = std::min(z0, z1), zb = std::max(z0, z1);
    const double y0 = top - PoleWidth, y1 = top;
    glBegin(GL_QUADS);
    glNormal3d(0, 1, 0);
    glVertex3d(-h, y1, za), glVertex3d(-h, y1, zb), glVertex3d(h, y1, zb), glVertex3d(h, y1, za);
    glNormal3d(0, -1, 0);
    glVertex3d(-h, y0, za), glVertex3d(h, y0, za), glVertex3d(h, y0, zb), glVertex3d(-h, y0, zb);
    glNormal3d(1, 0, 0);
    glVertex3d(h, y0, zb), glVertex3d(h, y0, za), glVertex3d(h, y1, za), glVertex3d(h, y1, zb);
    glNormal3d(-1, 0, 0);
    glVertex3d(-h, y0, za), glVertex3d(-h, y0, zb), glVertex3d(-h, y1, zb), glVertex3d(-h, y1, za);
    glEnd();
}

void SignInstanceClass::Draw(TZvOpenGL* view, bool selected) {
    ZV_ASSERT(view, "Draw without a view");
    if (!DisplaySwitches[_RoadSign] || !IsDisplayedIn(CurrentViewSet)) return;
    // Must come before the cast to an unsigned pick name below, which would turn a negative number
    // into a huge one.
    CheckSelectNumber();
    if (RebuildBack) {
        RebuildBack = false;
        if (Texture && Texture->MaskTexture) {
            // The OpenGL texture is released while its owner still exists; the mask is built again
            // further down if GreyBack is set.
            Texture->MaskTexture->ReleaseGLTexture(*view);
            Texture->MaskTexture.reset();
        }
    }
    double z1, z2, shift;
    LateralExtent(z1, z2, shift);
    const double H = BoardDrawHeight();
    const double bottom = PoleHeight, top = PoleHeight + H;

    glLoadName(static_cast<GLuint>(SelectNumber));
    if (Alpha) {
        // Drops fragments with alpha below 0.5, so cut-out boards show their outline without depth
        // sorting.
        glAlphaFunc(GL_GEQUAL, 0.5f);
        glEnable(GL_ALPHA_TEST);
    }
    glEnable(GL_TEXTURE_2D);
    glPushMatrix();
    glTranslated(Position.x, Position.y, Position.z);
    glRotated(Angle * signinstance::RadToDeg, 0, 1, 0);
    glTranslated(0, 0, shift);
    if (IsRoadside()) glRotated(Rotate, 0, 1, 0);
    // Done before any glBegin, because textures cannot be uploaded between glBegin and glEnd.
    if (GreyBack && Texture && !Texture->MaskTexture) BuildMaskTexture(*view);

    // Texture s at the first and second edge, on the first quad.
    double s1 = 1, s2 = 0;
    // With these pole shapes the board moves sideways by half of BoardWidth. Edges 0 and 2 with
    // BoardWidth 2 become 1 and 3; placement 3 mirrors them to -1 and -3 and swaps s, so the
    // picture itself is not mirrored.
    if (IsRoadside() && PoleShape != 0) {
        z1 += BoardWidth / 2;
        z2 += BoardWidth / 2;
        if (Placement == 3) {
            z1 = -z1;
            z2 = -z2;
            s1 = 0;
            s2 = 1;
        }
    }
    const bool right = CurrentProject && CurrentProject->DrivesOnRight();
    // Picks the side that carries the picture: the first quad faces +x, the second -x. The
    // constructor's defaults, 3 for driving on the right and 0 for the left, both put it on the -x
    // side.
    const bool firstShowsSign =
        (Placement == 0 || Placement == 1 || Placement == 2 || Placement == 6) == right;
    const bool wire = DisplaySwitches[_WireFrame];
    // A mirrored pass reverses the apparent winding, so the front-face rule is switched for the
    // two quads and restored after them.
    if (view->ReflectionPass) glFrontFace(GL_CW);
    for (int face = 0; face < 2; ++face) {
        const bool showsSign = (face == 0) == firstShowsSign;
        // The second quad runs its s the other way round.
        double sa = face == 0 ? s1 : s2, sb = face == 0 ? s2 : s1;
        // Undoes the reversal for the back, so both quads have the same s at the same edge. With
        // s1 = 1 and s2 = 0, edge z1 gets 1 on both sides, and the mask's outline lies exactly
        // behind the picture's.
        if (!showsSign) {
            sa = 1 - sa;
            sb = 1 - sb;
        }
        TextureClass* texture = Texture;
        // Without GreyBack the back shows the picture's own texture, seen from behind.
        if (!showsSign && GreyBack && Texture) {
            texture = Texture->MaskTexture.get();
            signinstance::SetWindowsColour(BackColour);
        } else {
            signinstance::SetWindowsColour(0xFFFFFF);
        }
        if (texture) {
            texture->MarkUsed(*view);
            // Upload state is asked for per view, so a texture reaches each view when it is first
            // drawn there.
            if (!texture->IsUploadedTo(*view)) texture->UploadPlain(*view);
            glBindTexture(GL_TEXTURE_2D, texture->GetGLName(*view));
        } else {
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        const double nx = face == 0 ? 1 : -1;
        // Counter-clockwise seen from the side the normal points to.
        const double za = face == 0 ? z2 : z1, zb = face == 0 ? z1 : z2;
        const double tsa = face == 0 ? sb : sa, tsb = face == 0 ? sa : sb;
        glBegin(wire ? GL_LINE_LOOP : GL_QUADS);
        glNormal3d(nx, 0, 0);
        glTexCoord2d(tsa, 0), glVertex3d(0, bottom, za);
        glTexCoord2d(tsb, 0), glVertex3d(0, bottom, zb);
        glTexCoord2d(tsb, 1), glVertex3d(0, top, zb);
        glTexCoord2d(tsa, 1), glVertex3d(0, top, za);
        glEnd();
    }
    if (view->ReflectionPass) glFrontFace(GL_CCW);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    signinstance::SetWindowsColour(PoleColour);
    // For shape 0 the pole ends at the board's lower edge, otherwise at its top: 2 or 3 for
    // PoleHeight 2 and a board 1 high.
    const double poleTop = PoleShape == 0 ? PoleHeight : top;
    if (!IsRoadside()) {
        // For shape 2 the two arms point towards each other, given LeftX is below RightX.
        DrawPole(LeftX, poleTop, PoleShape == 2 ? 1 : 0);
        DrawPole(RightX, poleTop, PoleShape == 2 ? -1 : 0);
    } else if (PoleWidth > 0.001) {
        DrawPole(0, poleTop, PoleShape == 2 ? 1 : 0);
    }
    if (selected) {
        // Lighting is off so that the plain yellow counts; the state is put back afterwards for
        // whatever is drawn next.
        glDisable(GL_LIGHTING);
        glEnable(GL_COLOR_MATERIAL);
        glColor3f(1, 1, 0);
        glLineWidth(3);
        // The edges may be in either order after the mirroring above, and zero brings the pole
        // into the box.
        const double za = std::min({z1, z2, 0.0}), zb = std::max({z1, z2, 0.0});
        DrawBoxEdges(-0.2, 0, za, 0.2, top, zb);
        glLineWidth(1);
        glEnable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
    }
    glPopMatrix();
    // Clears the pick name, so that later drawing is not picked as this sign. The base class then
    // draws in the caller's matrix, not the sign's.
    glLoadName(0);
    ObjectInstanceClass::Draw(view, selected);
    view->LogGLErrors();
}
