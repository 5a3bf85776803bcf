// Drawing a model with OpenGL: groups, materials, lamps, textures, hierarchy and display lists.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "alignment/sections/CategoryTextures.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "view/opengl/ContextLists.h"
#include "view/opengl/Texture.h"
#include "view/opengl/TextureUpload.h"
#include "view/opengl/ZvOpenGL.h"

// Draws a model's groups with OpenGL, either flat in list order or by walking a tree of moving
// nodes. Draw sets up the GL state and a DrawState, then hands groups down to DrawPolygon, which
// opens a group's state on its first triangle and closes it on its last. Opaque triangles go
// straight to GL, while transparent ones are recorded into an array with their matrix for the
// caller to use later. Textures must be uploaded before a list that uses them is compiled. The
// hook declared here supplies ground height to models that stay on the ground; while it is null
// the ground counts as 0.
double (*ModelTerrainHeightAt)(double x, double z) = nullptr;

// Lives for one Draw call and carries what stays fixed during it down to the group and triangle
// methods. It holds references and pointers to Draw's own arguments, so it must not be kept after
// that call returns.
struct ThreeDeeStudioClass::DrawState {
    TZvTextureUploader& view;
    uint16_t lampMask;
    TransparentPolygonRecorder recorder;
    GroupHierarchyArrayType* hierarchy;
    const std::function<void()>* callback;
    ZvPointType reference;
    bool nodeLists;
    bool wireFrame;
    bool perTriangleBatches; // drivers whose vendor name begins with "ATI "
    bool day;
    // Colour, texture and flags of the group whose triangles are being drawn.
    float colour[4] = {1, 1, 1, 1};
    bool textured = false;
};

namespace modeldrawing {

// Used for textured groups, so that the material does not tint the picture.
const float kWhite[4] = {1, 1, 1, 1};
// Index 0 is red, 1 yellow and 2 green, in kDark as well. HeadLamp and the remainder taken in
// GroupColour both rely on this order.
const float kLit[3][4] = {{1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
const float kDark[3][4] = {{0.25f, 0, 0, 1}, {0.25f, 0.25f, 0, 1}, {0, 0.25f, 0, 1}};
const float kGrey[4] = {0.1f, 0.1f, 0.1f, 1};

// The parameters are references to arrays, so sizeof gives all 16 bytes; with plain pointers it
// would give the size of a pointer.
void Copy(const float (&from)[4], float (&to)[4]) {
    std::memcpy(to, from, sizeof to);
}

// Colour of a head's three lamps by its mask bits: the first lit of red, yellow, green; -1 for none.
int HeadLamp(uint16_t mask, int firstBit) {
    for (int k = 0; k < 3; ++k)
        if (mask & (1u << (firstBit + k))) return k;
    return -1;
}

// Draw calls this before and after the groups, so that the shininess and emission of the last
// group drawn do not leak into whatever is drawn next.
void MaterialReset() {
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    const float emission[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    SetMaterialColour(kWhite);
}

// Averages the normal of the triangle being drawn with those of the vertex's other faces that lie
// within smoothAngle degrees of it. With an angle of 30, a neighbour tilted by 20 degrees is
// blended in and one tilted by 40 is left out, so that edge stays sharp. The result depends on the
// triangle as well as the vertex, and cannot be shared between faces.
ZvPointType CreaseNormal(const ZvPointType& n, const MeshVertexType& vertex, const MeshPolygonArrayType& tris,
                         int32_t smoothAngle) {
    ZvPointType sum = n;
    for (size_t f = 1; f < vertex.FaceIndex.size(); ++f) {
        const int32_t fi = vertex.FaceIndex[f];
        if (fi < 1 || static_cast<size_t>(fi) >= tris.size()) continue;
        const ZvPointType& nf = tris[static_cast<size_t>(fi)].Normal;
        // Rounding can push the product of two unit vectors slightly past 1, where acos gives NaN;
        // the comparison would then fail and drop a face that is in fact parallel.
        const double d = std::clamp(static_cast<double>(VectorDot(n, nf)), -1.0, 1.0);
        if (std::acos(d) * 180.0 / M_PI <= smoothAngle) sum = VectorAdd(sum, nf);
    }
    return VectorNormalise(sum);
}

} // namespace modeldrawing

using namespace modeldrawing;

// Texture coordinates of a corner, before dx and dy.
void ModelCornerTexCoord(const ThreeDeeStudioClass& model, const MeshGroupType& g, const MeshPolygonType& tri,
                         const MeshVertexArrayType& verts, int k, double& s, double& t) {
    const ZvPointType& p = verts[static_cast<size_t>(tri.VertexIndex[k])].Position;
    if (g.Use3DSTextureCoordinates) {
        const auto& uv = verts[static_cast<size_t>(tri.VertexIndex[k])].TextureCoordinate3DS;
        s = uv.x;
        t = uv.y;
    } else if (model.Simple && g.TextureStretch) {
        s = tri.TextureCoordinate[k][0];
        t = tri.TextureCoordinate[k][1];
    } else {
        const ZvPointType& n = tri.Normal;
        // Dropping the signs folds the normal into one octant, so the azimuth runs from 0 to 90
        // degrees and opposite walls are treated alike.
        const ZvPointType a{std::fabs(n.x), std::fabs(n.y), std::fabs(n.z), 0};
        const ZvPointType sph = CartesianToSpherical(a);
        const double az = sph.x * 180.0 / M_PI, el = sph.y * 180.0 / M_PI;
        ZV_ASSERT(az >= 0 && az <= 91, "Error");
        const double sx = g.TextureScaleX, sy = g.TextureScaleY;
        // Upright faces. The s coordinate is the distance along the wall, recovered from its x or
        // z extent. At an azimuth of 30 degrees, a corner 1 unit in x from the lowest corner gives
        // 1 / sin 30 = 2; with TextureScaleX at 4, s becomes 0.5. Azimuths within a degree of 0 or
        // 90 use z or x directly, which keeps the divisor away from zero.
        if (el < 1) {
            double minX = p.x, minZ = p.z;
            for (int c = 0; c < 3; ++c) {
                minX = std::min(
                    minX, static_cast<double>(verts[static_cast<size_t>(tri.VertexIndex[c])].Position.x));
                minZ = std::min(
                    minZ, static_cast<double>(verts[static_cast<size_t>(tri.VertexIndex[c])].Position.z));
            }
            if (az < 1)
                s = p.z;
            else if (az < 45)
                s = (p.x - minX) / std::sin(sph.x);
            else if (az <= 89)
                s = (p.z - minZ) / std::cos(sph.x);
            else
                s = p.x;
            s /= sx;
            t = p.y / sy;
        } else if (a.x > a.y && a.x > a.z) {
            // The sign follows the side the face looks to, so the picture is not mirrored when
            // seen from the opposite side.
            s = (n.x > 0 ? -p.z : p.z) / sx;
            t = p.y / sy;
        } else if (a.z > a.x && a.z > a.y) {
            s = (n.z > 0 ? p.x : -p.x) / sx;
            t = p.y / sy;
        } else {
            s = p.x / sx;
            t = p.z / sy;
        }
    }
    // Both values are saved first because each turn writes s before it computes t. Turn 1 takes
    // (1, 0) to (0, 1), turn 2 to (-1, 0) and turn 3 to (0, -1); other values leave the
    // coordinates alone.
    const double s0 = s, t0 = t;
    switch (g.TextureRotate) {
    case 1:
        s = -t0;
        t = s0;
        break;
    case 2:
        s = -s0;
        t = -t0;
        break;
    case 3:
        s = t0;
        t = -s0;
        break;
    default:
        break;
    }
}

// Chooses a group's colour from its lamp type and the mask. Lamp groups also switch lighting off,
// so that they show at full strength whatever the scene's lights; DrawPolygon switches it on again
// after the group's last triangle.
void ThreeDeeStudioClass::GroupColour(DrawState& st, const MeshGroupType& g, bool textured,
                                      float (&colour)[4]) {
    auto plain = [&] {
        if (textured) {
            Copy(kWhite, colour);
        } else {
            const ZvPointType c = ColourToGLPoint(static_cast<uint32_t>(g.Colour));
            const float f[4] = {c.x, c.y, c.z, 1};
            Copy(f, colour);
        }
    };
    auto unlit = [&] {
        glDisable(GL_LIGHTING);
        UnlitColour = true;
    };
    const uint16_t mask = st.lampMask;
    switch (ModelGroup) {
    case ModelGroupType::_TrafficLightModel: {
        const auto t = static_cast<int>(g.SignalType);
        if (g.SignalType == SignalModels::_NotSignalModel) return plain();
        unlit();
        // Types 1 to 12 are single lamps, three to a head, each with its own mask bit. Type 5
        // gives lamp 4 % 3 = 1, yellow, and tests bit 4 (0x10); it is bright when that bit is set
        // and dark otherwise.
        if (t >= 1 && t <= 12) {
            const int lamp = (t - 1) % 3;
            return Copy((mask & (1u << (t - 1))) ? kLit[lamp] : kDark[lamp], colour);
        }
        // Types 13 to 16 show a whole head in the colour of its lit lamp. Type 14 looks at bits 3
        // to 5; if none is set it falls back to bits 0 to 2, and if those are clear too it is
        // white.
        if (t >= 13 && t <= 16) {
            static const int firstBit[4] = {0, 3, 6, 9};
            int lamp = HeadLamp(mask, firstBit[t - 13]);
            if (lamp < 0) lamp = HeadLamp(mask, 0);
            return Copy(lamp < 0 ? kWhite : kLit[lamp], colour);
        }
        return Copy(kGrey, colour);
    }
    case ModelGroupType::_VehicleModel:
    case ModelGroupType::_CabModel:
    case ModelGroupType::_TrailerModel: {
        const CarLightModels c = g.CarLightType;
        if (c != CarLightModels::_LeftIndicatorModel && c != CarLightModels::_RightIndicatorModel &&
            c != CarLightModels::_BrakeLightModel)
            return plain();
        unlit();
        // Bits 12, 13 and 14 stand for left indicator, right indicator and brake, the same values
        // DrawGroup puts in its mask. An unlit lamp takes its ordinary colour, but still without
        // lighting.
        if ((c == CarLightModels::_LeftIndicatorModel && (mask & 0x1000)) ||
            (c == CarLightModels::_RightIndicatorModel && (mask & 0x2000)))
            return Copy(kLit[1], colour);
        if (c == CarLightModels::_BrakeLightModel && (mask & 0x4000)) return Copy(kLit[0], colour);
        return plain();
    }
    default:
        return plain();
    }
}

// Handles triangle j of n. The set-up hangs on j == 1 and the closing on j == n, so callers must
// pass every number from 1 to n in order. With secondTexture the group's second picture is used,
// and with collecting the triangle goes to the recorder instead of to GL.
void ThreeDeeStudioClass::DrawPolygon(DrawState& st, const MeshGroupType& g, bool secondTexture,
                                      bool collecting, int32_t n, int32_t j) {
    // Leaving here is harmless to the pairing of set-up and closing, because it happens for all of
    // the group's triangles alike.
    if (CurrentRenderPass == 6 && !g.Texture) return;
    TextureClass* texture = secondTexture ? g.Texture2 : g.Texture;
    const bool textured = texture && (CurrentRenderPass == 0 || CurrentRenderPass == 6);
    auto applyColour = [&](const float(&c)[4]) {
        if (UnlitColour)
            glColor3f(c[0], c[1], c[2]);
        else
            SetMaterialColour(c);
    };
    if (j == 1) {
        ZV_ASSERT(!BatchOpen, "ThreeDeeStudio: batch open at a group's first triangle");
        // Shininess doubles as a glow: a value of 50 gives an emission of 0.5 in red, green and
        // blue.
        const float e = g.Shininess / 100.0f;
        Emission[0] = Emission[1] = Emission[2] = e;
        Emission[3] = 1;
        UnlitColour = false;
        if (!collecting) {
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<float>(g.Shininess));
            glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, Emission);
        }
        GroupColour(st, g, textured, st.colour);
        if (!collecting) {
            if (textured) {
                glEnable(GL_TEXTURE_2D);
                // The second texture is drawn with lighting off, where GL ignores the material and
                // takes the current colour.
                if (secondTexture)
                    glColor3f(st.colour[0], st.colour[1], st.colour[2]);
                else
                    applyColour(st.colour);
                glBindTexture(GL_TEXTURE_2D, texture->GetGLName(st.view));
            } else {
                applyColour(st.colour);
            }
        }
    }
    const auto& verts = MeshVertices(g.PolygonIndexOf);
    const auto& tris = MeshPolygons(g.PolygonIndexOf);
    // Slot 0 of the triangle and vertex arrays is not used. A triangle with a bad index becomes
    // null rather than causing a return, since the closing steps below must still run when it is
    // the group's last.
    const MeshPolygonType* tri =
        j >= 1 && static_cast<size_t>(j) < tris.size() ? &tris[static_cast<size_t>(j)] : nullptr;
    for (int k = 0; tri && k < 3; ++k)
        if (tri->VertexIndex[k] < 1 || static_cast<size_t>(tri->VertexIndex[k]) >= verts.size())
            tri = nullptr;
    if (tri) {
        // Start of the triangle.
        if (collecting) {
            double mv[16];
            glGetDoublev(GL_MODELVIEW_MATRIX, mv);
            // The recorder gets the current modelview matrix with each triangle, because the node
            // transforms in force now will have been popped by the time the triangles are used.
            st.recorder.BeginTriangles(g.Shininess, g.Colour, g.Texture, g.Transparentness, mv);
        } else if (!BatchOpen) {
            // A line loop joins all the corners it is given, so in wire frame each triangle needs
            // a batch of its own; otherwise one batch spans the group's triangles.
            glBegin(st.wireFrame ? GL_LINE_LOOP : GL_TRIANGLES);
            BatchOpen = true;
        }
        auto normal = [&](const ZvPointType& nn) {
            if (collecting)
                st.recorder.EmitNormal(nn.x, nn.y, nn.z);
            else
                glNormal3f(nn.x, nn.y, nn.z);
        };
        if (!g.Smooth) normal(tri->Normal);
        for (int k = 0; k < 3; ++k) {
            const MeshVertexType& v = verts[static_cast<size_t>(tri->VertexIndex[k])];
            // Normals and texture coordinates must come before the vertex, which takes whatever is
            // current when it is issued.
            if (g.Smooth) normal(v.Smooth ? v.Normal : CreaseNormal(tri->Normal, v, tris, g.SmoothAngle));
            if (textured) {
                double s = 0, t = 0;
                ModelCornerTexCoord(*this, g, *tri, verts, k, s, t);
                s += g.Dx;
                t += g.Dy;
                if (collecting)
                    st.recorder.EmitTexCoord(static_cast<float>(s), static_cast<float>(t));
                else
                    glTexCoord2d(s, t);
            }
            if (collecting)
                st.recorder.EmitVertex(v.Position.x, v.Position.y, v.Position.z);
            else
                glVertex3f(v.Position.x, v.Position.y, v.Position.z);
        }
        // End of the triangle.
        if (collecting) {
            st.recorder.EndTriangles();
        } else if (st.wireFrame || st.perTriangleBatches) {
            glEnd();
            BatchOpen = false;
        }
    }
    if (j == n) {
        // The batch has to end before the calls below, as GL rejects glEnable and glDisable
        // between glBegin and glEnd.
        if (BatchOpen) {
            glEnd();
            BatchOpen = false;
        }
        if (textured && !collecting) glDisable(GL_TEXTURE_2D);
        glEnable(GL_LIGHTING);
        UnlitColour = false;
    }
}

void ThreeDeeStudioClass::DrawGroupTriangles(DrawState& st, const MeshGroupType& g, bool secondTexture,
                                             bool collecting) {
    const int32_t n = MeshPolygonCount(g.PolygonIndexOf);
    for (int32_t j = 1; j <= n; ++j)
        DrawPolygon(st, g, secondTexture, collecting, n, j);
}

// Lays the second texture over triangles that have already been drawn. The GL_EQUAL depth test
// lets through just the pixels whose depth the first drawing left behind, so both must send
// exactly the same positions under the same matrix.
void ThreeDeeStudioClass::DrawSecondTexture(DrawState& st, const MeshGroupType& g) {
    if ((CurrentRenderPass != 0 && CurrentRenderPass != 6) || !g.Texture2) return;
    if (g.OnlyAtNight && st.day) return;
    const bool saved = CurrentRenderPass == 6;
    // In pass 6 the caller's whole attribute state is put back afterwards; in pass 0 the fixed
    // values set at the end are enough.
    if (saved) glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glDepthFunc(GL_EQUAL);
    glEnable(GL_BLEND);
    // Adding brightens what lies beneath, as a glow does, while the other mode covers it according
    // to the texture's alpha.
    if (g.Blend)
        glBlendFunc(GL_ONE, GL_ONE);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawGroupTriangles(st, g, true, false);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glDepthFunc(GL_LEQUAL);
    SetMaterialColour(kWhite);
    if (saved) glPopAttrib();
}

void ThreeDeeStudioClass::DrawMeshGroup(DrawState& st, const MeshGroupType& g) {
    const bool alphaTest = g.BlackIsTransparent && (CurrentRenderPass == 0 || CurrentRenderPass == 6);
    if (alphaTest) {
        // Texels with an alpha of 0.5 or less are dropped altogether, so they write no depth and
        // what lies behind stays visible.
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.5f);
    }
    DrawGroupTriangles(st, g, false, g.Transparent);
    DrawSecondTexture(st, g);
    if (alphaTest) glDisable(GL_ALPHA_TEST);
}

// Draws node r and everything below it. The matrix is pushed first and popped last, so the node's
// movements carry its children along but do not reach its siblings.
void ThreeDeeStudioClass::DrawHierarchyNode(DrawState& st, int32_t r, int depth) {
    GroupHierarchyArrayType& h = *st.hierarchy;
    // Node numbers start at 1. No path through a proper tree is longer than the number of nodes,
    // so a greater depth means the children form a loop, and the recursion stops.
    if (r < 1 || static_cast<size_t>(r) >= h.size() || depth > static_cast<int>(h.size())) return;
    glPushMatrix();
    GroupHierarchyType& node = h[static_cast<size_t>(r)];
    const ZvPointType c{static_cast<float>((node.Minimum[0] + node.Maximum[0]) / 2),
                        static_cast<float>((node.Minimum[1] + node.Maximum[1]) / 2),
                        static_cast<float>((node.Minimum[2] + node.Maximum[2]) / 2), 0};
    // Shifts the root vertically so that it ends up on the terrain below its moved position. With
    // a reference height of 10, slides adding 2 and ground at 15, the shift is 15 - 12 = 3. It is
    // issued before the movements, so their rotations do not tilt it.
    if (r == 1 && StayOnGround) {
        ZvPointType o{0, 0, 0, 0};
        for (size_t m = 1; m < node.Movements.size(); ++m)
            if (node.Movements[m].Action == 1)
                o = VectorAdd(o, VectorScale(node.Movements[m].UnitAxis,
                                             static_cast<float>(node.Movements[m].CurrentAmount)));
        const double g =
            ModelTerrainHeightAt ? ModelTerrainHeightAt(st.reference.x + o.x, st.reference.z + o.z) : 0.0;
        glTranslated(0, g - (st.reference.y + o.y), 0);
    }
    // GL applies the transform issued last to the vertices first, so going backwards makes
    // movement 1 act first and the others follow in order.
    for (size_t m = node.Movements.size(); m-- > 1;) {
        const HierarchyMovementType& mv = node.Movements[m];
        const ZvPointType& u = mv.UnitAxis;
        if (mv.Action == 1) {
            glTranslated(mv.CurrentAmount * u.x, mv.CurrentAmount * u.y, mv.CurrentAmount * u.z);
        } else if (mv.Action == 0) {
            // The pivot is the centre of the node's bounds plus an offset: bounds from 2 to 6 and
            // an offset of 1 give 5. Without the translations on either side, the part would swing
            // around the origin instead.
            const ZvPointType pivot = VectorAdd(c, mv.AboutPoint);
            glTranslatef(pivot.x, pivot.y, pivot.z);
            glRotated(-mv.CurrentAmount, u.x, u.y, u.z);
            glTranslatef(-pivot.x, -pivot.y, -pivot.z);
        }
    }
    for (size_t k = 1; k < node.Children.size(); ++k)
        DrawHierarchyNode(st, node.Children[k], depth + 1);

    auto ownOpaque = [&](const MeshGroupType& g) {
        return g.HierarchyIndex == r && !g.Invisible && !g.Transparent;
    };
    auto drawOpaque = [&] {
        for (size_t gi = 1; gi < Groups.size(); ++gi)
            if (ownOpaque(Groups[gi])) {
                DrawGroupTriangles(st, Groups[gi], false, false);
                DrawSecondTexture(st, Groups[gi]);
            }
    };
    if (st.nodeLists) {
        for (size_t gi = 1; gi < Groups.size(); ++gi) {
            const MeshGroupType& g = Groups[gi];
            if (g.HierarchyIndex != r || g.Invisible || !g.Texture2) continue;
            // A compiled list fixes whether night-only textures are in it, so a change between day
            // and night marks the list as stale.
            const bool night = !g.OnlyAtNight || !st.day;
            if (night != node.NightState) {
                node.DisplayList = -std::abs(node.DisplayList);
                node.NightState = night;
            }
            break;
        }
        // The sign of DisplayList carries its state: 0 means no list yet, a negative number a list
        // that must be compiled again under the same name, and a positive one a list ready to
        // call. GL_COMPILE_AND_EXECUTE makes the node appear in the frame that compiles it too.
        if (node.DisplayList <= 0) {
            if (node.DisplayList == 0)
                node.DisplayList = static_cast<int32_t>(MakeContextLists(1, ListContext, st.view));
            node.DisplayList = std::abs(node.DisplayList);
            glNewList(static_cast<GLuint>(node.DisplayList), GL_COMPILE_AND_EXECUTE);
            drawOpaque();
            glEndList();
        } else {
            glCallList(static_cast<GLuint>(node.DisplayList));
        }
    } else {
        drawOpaque();
    }
    // Transparent groups stay outside the list: the recorder fills an array on the processor, and
    // glCallList would not repeat that.
    for (size_t gi = 1; gi < Groups.size(); ++gi) {
        const MeshGroupType& g = Groups[gi];
        if (g.HierarchyIndex == r && !g.Invisible && g.Transparent) DrawGroupTriangles(st, g, false, true);
    }
    // Runs while the root's transform is still in force, so what the callback draws moves with the
    // model.
    if (r == 1 && st.callback && *st.callback) (*st.callback)();
    glPopMatrix();
}

// Sets up GL, draws one group, all groups or the node tree, and then puts lighting model, culling
// and material back to fixed defaults rather than to the caller's earlier values. A singleGroup
// takes precedence over the hierarchy, and it must point into this model's Groups, as a copy fails
// the assertion.
void ThreeDeeStudioClass::Draw(TZvTextureUploader& view, bool uploadTextures, uint16_t lampMask,
                               const std::function<void()>& callback, const ZvPointType& reference, bool flat,
                               TransparentPolygonArrayType& transparent, bool nodeLists,
                               GroupHierarchyArrayType* hierarchy, const MeshGroupType* singleGroup) {
    // ExportTo3DS walks the groups itself; in export mode nothing is drawn.
    if (ExportMode) return;
    // Passes 0 and 3 start a new set of transparent triangles; the other passes add to what is
    // there.
    if (CurrentRenderPass == 0 || CurrentRenderPass == 3) transparent.clear();
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    DrawState st{view,
                 lampMask,
                 TransparentPolygonRecorder(transparent),
                 hierarchy,
                 &callback,
                 reference,
                 nodeLists && ListsServe(view),
                 DisplaySwitches[_WireFrame],
                 vendor && std::strncmp(vendor, "ATI ", 4) == 0,
                 CurrentProject ? CurrentProject->DayFlag : true};
    bool listOpened = false;
    if (uploadTextures) {
        if (CurrentProject)
            for (int c : {ProjectClass::ModelTextureCategory, ProjectClass::BuildingTextureCategory,
                          ProjectClass::LightingTextureCategory}) {
                for (TextureClass* t :
                     CategoryTexturesFromSecond(CurrentProject->TextureCategories[static_cast<size_t>(c)]))
                    if (t && t->IsUsedIn(view)) t->UploadAutoTransparent(view);
            }
        // Uploads come before glNewList because commands issued after it may be stored instead of
        // run. With GL_COMPILE nothing appears until list 1 is called. Node lists rule this out,
        // since GL does not allow one list to be opened inside another.
        if (!nodeLists) {
            glNewList(1, GL_COMPILE);
            listOpened = true;
        }
    }
    // From OpenGL 1.2 on, highlights can be added after texturing, so a dark texture does not
    // swallow them.
    if (view.GLVersionAtLeast12()) glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    if (DrawBothSides) {
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
        glDisable(GL_CULL_FACE);
    } else {
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
        glEnable(GL_CULL_FACE);
    }
    MaterialReset();
    BatchOpen = false;
    if (singleGroup) {
        bool found = false;
        for (size_t gi = 1; gi < Groups.size(); ++gi)
            found = found || &Groups[gi] == singleGroup;
        ZV_ASSERT(found, "ThreeDeeStudio: the group is not one of the model's");
        if (!singleGroup->Invisible) DrawMeshGroup(st, *singleGroup);
    } else if (!hierarchy || hierarchy->size() <= 1 || flat) {
        for (size_t gi = 1; gi < Groups.size(); ++gi)
            if (!Groups[gi].Invisible) DrawMeshGroup(st, Groups[gi]);
    } else {
        DrawHierarchyNode(st, 1, 0);
    }
    MaterialReset();
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glEnable(GL_CULL_FACE);
    if (view.GLVersionAtLeast12()) glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    if (listOpened) glEndList();
}

// The callback forgets the names of all the model's lists, since list names mean nothing in a
// context that does not share them; a zero makes the next use ask for a new one.
bool ThreeDeeStudioClass::ListsServe(const TZvTextureUploader& view) {
    return ListsServeView(ListContext, view, [this] {
        DisplayList = 0;
        for (GroupHierarchyType& node : Hierarchy)
            node.DisplayList = 0;
    });
}

// Compiles the whole model, flat, into one list. Node lists are marked stale but keep their names
// for reuse. Draw is told not to upload, which also keeps it from opening a second list inside
// this one. If the lists cannot serve this view, the method returns with NeedsCompile unchanged.
void ThreeDeeStudioClass::CompileDisplayList(TZvTextureUploader& view) {
    if (!ListsServe(view)) return;
    for (size_t n = 1; n < Hierarchy.size(); ++n)
        Hierarchy[n].DisplayList = -std::abs(Hierarchy[n].DisplayList);
    if (DisplayList == 0) DisplayList = static_cast<int32_t>(MakeContextLists(1, ListContext, view));
    DisplayList = std::abs(DisplayList);
    glNewList(static_cast<GLuint>(DisplayList), GL_COMPILE);
    Draw(view, false, LampMask, {}, {0, 0, 0, 0}, false, TransparentPolygons, false, nullptr, nullptr);
    glEndList();
    NeedsCompile = false;
}

void ThreeDeeStudioClass::LoadTextures(TZvTextureUploader& view) {
    for (size_t gi = 1; gi < Groups.size(); ++gi)
        for (TextureClass* t : {Groups[gi].Texture, Groups[gi].Texture2})
            if (t && !t->IsUploadedTo(view)) {
                t->MarkUsed(view);
                t->UploadAutoTransparent(view);
            }
}

// Draws flat, without node movements. When uploadTextures is true, Draw records into list 1
// instead of drawing at once.
void ThreeDeeStudioClass::DrawAt(TZvTextureUploader& view, bool uploadTextures, const ZvPointType& point) {
    Draw(view, uploadTextures, LampMask, {}, point, true, TransparentPolygons, false, nullptr, nullptr);
}

// Draws one group, or the whole model for -1; any other number outside the group list throws. The
// mask is made up so that a lamp group shows lit: signal type 5 gives 1 << 4 = 0x10, the very bit
// GroupColour tests for it.
void ThreeDeeStudioClass::DrawGroup(TZvTextureUploader& view, int32_t group) {
    if (group == -1) {
        Draw(view, false, LampMask, {}, {0, 0, 0, 1}, true, TransparentPolygons, false, nullptr, nullptr);
        return;
    }
    if (group < 1 || static_cast<size_t>(group) >= Groups.size()) throw ERangeError();
    const MeshGroupType& g = Groups[static_cast<size_t>(group)];
    uint16_t mask = 0;
    const auto t = static_cast<int>(g.SignalType);
    if (t >= 1 && t <= 12) mask = static_cast<uint16_t>(1u << (t - 1));
    if (g.CarLightType == CarLightModels::_LeftIndicatorModel)
        mask = 0x1000;
    else if (g.CarLightType == CarLightModels::_RightIndicatorModel)
        mask = 0x2000;
    else if (g.CarLightType == CarLightModels::_BrakeLightModel)
        mask = 0x4000;
    Draw(view, false, mask, {}, {0, 0, 0, 1}, true, TransparentPolygons, false, nullptr, &g);
}

// The three overloads taking a pointer do nothing when the view is null; DrawGroup then does not
// check its group number either.
void ThreeDeeStudioClass::LoadTextures(TZvOpenGL* view) {
    if (view) LoadTextures(static_cast<TZvTextureUploader&>(*view));
}

void ThreeDeeStudioClass::DrawAt(TZvOpenGL* view, bool uploadTextures, const ZvPointType& point) {
    if (view) DrawAt(static_cast<TZvTextureUploader&>(*view), uploadTextures, point);
}

void ThreeDeeStudioClass::DrawGroup(TZvOpenGL* view, int32_t group) {
    if (view) DrawGroup(static_cast<TZvTextureUploader&>(*view), group);
}
