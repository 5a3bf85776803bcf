/*
 * Draws a scene's sky: a textured box around the eye and up to two layers of flat cloud quads.
 * ImportField fills the fields, LayerQuads turns them into quad positions, and DrawLayers either
 * compiles these into display lists or draws them at once. Box and clouds both take their grey
 * from Shade, which follows the project's sun altitude and night flag. Lists belong to the context
 * in listContext, so BuildCloudLists and DrawClouds ask ListsServeView before touching them. Sky
 * faces are loaded from disk only when DrawSkyBox finds them missing.
 */
#include "scenery/SkyClass.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <stdexcept>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvRandom.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/DebugLog.h"
#include "platform/Folders.h"
#include "platform/IniSettings.h"
#include "project/ProjectClass.h"
#include "terrain/TerrainClass.h"
#include "view/opengl/ContextLists.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_CLASS(SkyClass, DBObjectClass)

SkyClass::SkyClass(TObject* owner) : SkyClass(owner, "") {}

// An empty file name leaves the lower layer without a texture, and BuildLayer then draws nothing
// for it. The texture comes from the project's cloud category and is not released by the
// destructor.
SkyClass::SkyClass(TObject* owner, const std::string& cloudTextureFile) : DBObjectClass(owner) {
    ReadSettings();
    if (cloudTextureFile.empty()) return;
    if (ProjectClass* project = Project()) {
        lowerCloudTexture = FindTextureByFileName(
            cloudTextureFile, project->TextureCategory(ProjectClass::CloudsTextureCategory).Textures);
        if (lowerCloudTexture && TextureMainView) lowerCloudTexture->MarkUsed(*TextureMainView);
    }
}

// List names mean something only in the context that made them, so listContext goes along with
// each.
SkyClass::~SkyClass() {
    DeleteMainViewLists(layer1List, 1, listContext);
    DeleteMainViewLists(layer2List, 1, listContext);
}

// An owner that is a project wins over CurrentProject. The result can be null, and callers test
// for that.
ProjectClass* SkyClass::Project() const {
    if (auto* project = dynamic_cast<ProjectClass*>(Owner())) return project;
    return CurrentProject;
}

void SkyClass::ReadSettings() {
    platform::TIniSettings settings;
    smoothSky = settings.ReadBool("Display", "SmoothSky", true);
    compressTexture = settings.ReadBool("Display", "CompressSkyTexture", false);
}

bool SkyClass::ImportField(const std::string& name, const ImportIndexList& indices,
                           ImportVariantClass& value) {
    auto integer = [&](int32_t& field) { field = value.AsInteger(); };
    // The density sets a layer's quad count, (n + 1) squared, so a value outside 0 to MaxDensity
    // is refused before the field changes.
    auto densityOf = [&](int32_t& field) {
        const int32_t n = value.AsInteger();
        if (n < 0 || n > MaxDensity) throw ERangeError("cloud density out of range");
        field = n;
    };
    if (name == "colour") {
        colour = uint32_t(value.AsInteger());
    } else if (name == "nightColour") {
        nightColour = uint32_t(value.AsInteger());
    } else if (name == "changed") {
        changed = value.AsBoolean();
    } else if (name == "twoCloudLayers") {
        twoCloudLayers = value.AsBoolean();
    } else if (name == "cloudTexture") {
        integer(cloudTexture);
        cloudTexturePlace = ImportPlace::Here();
    } else if (name == "height") {
        integer(height);
    } else if (name == "heightPlusOrMinus") {
        integer(heightPlusOrMinus);
    } else if (name == "density") {
        densityOf(density);
    } else if (name == "randomness") {
        integer(randomness);
    } else if (name == "size") {
        integer(size);
    } else if (name == "cloudTexture2") {
        integer(cloudTexture2);
    } else if (name == "height2") {
        integer(height2);
    } else if (name == "heightPlusOrMinus2") {
        integer(heightPlusOrMinus2);
    } else if (name == "density2") {
        densityOf(density2);
    } else if (name == "randomness2") {
        integer(randomness2);
    } else if (name == "size2") {
        integer(size2);
    } else if (name == "fogMode") {
        fogMode = uint8_t(value.AsInteger());
    } else if (name == "fogColour") {
        fogColour = uint32_t(value.AsInteger());
    } else if (name == "fogDensity") {
        fogDensity = value.AsDouble();
    } else if (name == "fogStart") {
        fogStart = value.AsDouble();
    } else if (name == "fogEnd") {
        fogEnd = value.AsDouble();
    } else if (name == "textureName") {
        textureName = value.AsString();
    } else if (name == "texture") {
        // A face needs an index that names one of the box's sides; it becomes the subscript into
        // skyTextures.
        if (indices.empty()) throw ERangeError();
        const int32_t i = indices[0];
        if (i < faceFront || i > faceDown) throw ERangeError();
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        // The type is checked while the unique_ptr still owns the object, so a wrong type is freed
        // when the exception leaves. Only then does the face array take ownership.
        if (!ZvAs<TextureClass>(object.get())) throw EInvalidCast();
        skyTextures[size_t(i)].reset(static_cast<TextureClass*>(object.release()));
    } else {
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

// Both limits are excluded: at exactly -5 or 5 degrees the night flag decides the shade.
bool SkyClass::InTwilight(double elevation) {
    return elevation > -5 && elevation < 5;
}

// Falls linearly from 1 at elevation 5 to 1 - factor at -5. With factor 0.8, elevation 0 gives 1 -
// 0.5 * 0.8 = 0.6.
double SkyClass::TwilightTint(double elevation, double factor) {
    return 1 - (5 - elevation) / 10 * factor;
}

// In twilight the night flag is ignored; outside it the elevation is. Callers pass a nightGrey
// equal to 1 - factor (0.8 with 0.2, 0.9 with 0.1), so the shade does not jump when twilight ends
// in night.
double SkyClass::Shade(double elevation, bool night, double factor, double nightGrey) {
    if (InTwilight(elevation)) return TwilightTint(elevation, factor);
    return night ? nightGrey : 1;
}

// Lays (n + 1) by (n + 1) quads over a square as wide as the longer grid side. With randomize,
// each quad draws its own lift and offset, and the layer's members keep the last pair. Without it,
// every quad uses that stored pair.
std::vector<SkyClass::CloudQuadType> SkyClass::LayerQuads(int32_t layer, bool randomize) {
    const bool upper = layer == 2;
    // Clamping keeps the divisor n + 1 below at least 1, whatever the field holds.
    const int32_t n = std::clamp(upper ? density2 : density, 0, MaxDensity);
    const int32_t spread = upper ? heightPlusOrMinus2 : heightPlusOrMinus;
    const int32_t shift = upper ? randomness2 : randomness;
    int32_t& offset = upper ? layer2Offset : layer1Offset;
    double& lift = upper ? layer2Lift : layer1Lift;
    const int32_t cells = std::max({GridSizeX - 1, GridSizeZ - 1, 0});
    // Whole-number division: 100 cells and n = 4 give 100 * 50 / 5 = 1000, so quads start at 0,
    // 1000, 2000, 3000 and 4000 before the offset.
    const int32_t spacing = cells * 50 / (n + 1);
    std::vector<CloudQuadType> quads;
    quads.reserve(size_t(n + 1) * size_t(n + 1));
    for (int32_t i = 0; i <= n; ++i)
        for (int32_t j = 0; j <= n; ++j) {
            if (randomize) {
                // A scene's spread can be any integer: twice it must not wrap.
                lift =
                    spread > 0
                        ? double(Random(int32_t(std::min<int64_t>(2 * int64_t(spread), INT32_MAX)))) - spread
                        : 0;
                // One offset serves both x and z, so a quad shifts along the diagonal. A zero or
                // negative range means no shift.
                offset = shift > 0 ? Random(shift) : 0;
            }
            CloudQuadType q;
            // The product is formed in 64 bits so that it cannot wrap.
            q.x = int64_t(i) * spacing + offset;
            q.z = int64_t(j) * spacing + offset;
            q.y = (upper ? height2 : height) + lift;
            q.size = upper ? size2 : size;
            quads.push_back(q);
        }
    return quads;
}

// Emits the quads into whatever is current: an open display list or the view itself. DrawLayers
// must have set blending, colour and culling first.
void SkyClass::BuildLayer(int32_t layer, TZvOpenGL& view, bool randomize) {
    TextureClass* texture = layer == 2 ? upperCloudTexture : lowerCloudTexture;
    if (!texture) return;
    // The texture has to be bound before glBegin, since OpenGL refuses a bind between glBegin and
    // glEnd.
    glBindTexture(GL_TEXTURE_2D, texture->GetGLName(view));
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (const CloudQuadType& q : LayerQuads(layer, randomize)) {
        const double x0 = q.x, z0 = q.z, x1 = double(q.x) + q.size, z1 = double(q.z) + q.size;
        glNormal3f(0, 1, 0);
        glTexCoord2f(1, 1), glVertex3d(x1, q.y, z0);
        glTexCoord2f(0, 1), glVertex3d(x0, q.y, z0);
        glTexCoord2f(0, 0), glVertex3d(x0, q.y, z1);
        glTexCoord2f(1, 0), glVertex3d(x1, q.y, z1);
    }
    glEnd();
}

// The argument which is a bit mask: 1 for the lower layer, 2 for the upper, 3 for both. An
// off-screen view gets the clouds drawn directly and leaves the stored lists alone.
void SkyClass::BuildCloudLists(int32_t which, TZvOpenGL& view, bool randomize) {
    if (view.Offscreen) {
        DrawLayers(which, view, randomize, false);
        return;
    }
    // Lists forgotten with their context are both made again; the main view's stay its own.
    if (ListsServeView(listContext, view, [&] {
            layer1List = layer2List = 0;
            which = 3;
        }))
        DrawLayers(which, view, randomize, true);
}

// The grey is worked out here and compiled into the list, so a change of sun altitude or night
// shows in listed clouds only after a rebuild. Without a project the altitude counts as 45 by day,
// which gives full brightness.
void SkyClass::DrawLayers(int32_t which, TZvOpenGL& view, bool randomize, bool compile) {
    const ProjectClass* project = Project();
    const double elevation = project ? project->SunAltitude : 45;
    const bool night = project && project->night;
    const float grey = float(Shade(elevation, night, 0.8, 0.2));
    for (int32_t layer = 1; layer <= 2; ++layer) {
        if (!(which & layer)) continue;
        uint32_t& list = layer == 1 ? layer1List : layer2List;
        if (compile) {
            // An existing name is used again; glNewList replaces its old contents.
            if (list == 0) list = MakeContextLists(1, listContext, view);
            glNewList(list, GL_COMPILE);
        }
        glDisable(GL_LIGHTING);
        glEnable(GL_COLOR_MATERIAL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
        // The quads are single sheets seen from below and from above, so neither side may be
        // culled.
        glDisable(GL_CULL_FACE);
        glColor3f(grey, grey, grey);
        BuildLayer(layer, view, randomize);
        // These resets are compiled into the list too. They set fixed values rather than the
        // earlier state, so after each layer lighting and culling are on and blending is off.
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
        glEnable(GL_CULL_FACE);
        glEnable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
        if (compile) glEndList();
    }
    changed = false;
    view.LogGLErrors();
}

// Blending needs the farther layer first. With height2 at 1000, an eye at 200 gets the upper layer
// and then the lower; an eye at 1500 gets them the other way round.
void SkyClass::DrawClouds(TZvOpenGL& view, double eyeHeight) {
    bool gone = false;
    if (!view.Offscreen && ListsServeView(listContext, view, [&] {
            layer1List = layer2List = 0;
            gone = true;
        })) {
        // Rebuilding without randomize takes the stored lift and offset instead of drawing new
        // ones. It must come before the test of layer2List, which the callback has just zeroed.
        if (gone) BuildCloudLists(3, view, false);
        const bool upper = twoCloudLayers && layer2List != 0;
        if (upper && eyeHeight <= height2) glCallList(layer2List);
        if (layer1List != 0) glCallList(layer1List);
        if (upper && eyeHeight > height2) glCallList(layer2List);
        return;
    }
    // Views the lists cannot serve get the same order, drawn directly.
    const bool upperFirst = eyeHeight <= height2;
    if (twoCloudLayers && upperFirst) DrawLayers(2, view, false, false);
    DrawLayers(1, view, false, false);
    if (twoCloudLayers && !upperFirst) DrawLayers(2, view, false, false);
}

// The name becomes part of a file path, so it must be non-empty and free of separators, ".." and
// NUL: "dusk" passes, "../dusk" yields the default. refusedName_ keeps a refused name from being
// logged on every call.
std::string SkyClass::EffectiveTextureName() {
    const std::string& name = textureName;
    const bool bare = !name.empty() && name.find_first_of("/\\") == std::string::npos &&
                      name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
    if (bare) return name;
    if (refusedName_ != name) {
        DebugLog("Sky texture name \"" + name + "\" is not a bare name: the default sky is used");
        refusedName_ = name;
    }
    return DefaultTextureName;
}

std::vector<std::string> SkyClass::SkyFolders() const {
    std::vector<std::string> folders;
    if (const ProjectClass* project = Project())
        for (const std::string& root : project->TextureFolderRoots())
            folders.push_back(root + "/Sky");
    return folders;
}

// Fills only empty slots, so faces imported with the scene stay. When nothing is missing it
// returns before touching the disk. A face that fails to load stays null and is skipped in
// drawing.
void SkyClass::LoadMissingFaces(bool withDownFace) {
    const int32_t last = withDownFace ? faceDown : faceUp;
    bool missing = false;
    for (int32_t i = faceFront; i <= last; ++i)
        missing = missing || !skyTextures[size_t(i)];
    if (!missing) return;
    const std::string stem = EffectiveTextureName();
    for (const std::string& folder : SkyFolders()) {
        std::error_code ec;
        // The error_code overloads report an unreadable path as false instead of throwing.
        if (!std::filesystem::is_directory(folder, ec)) continue;
        // The left face's file decides the folder and the extension for all of them.
        for (const char* extension : {"jpg", "bmp"}) {
            const std::string left =
                platform::ResolveScenePath(stem + FaceSuffixes[faceLeft] + extension, folder);
            if (!std::filesystem::is_regular_file(left, ec)) continue;
            for (int32_t i = faceFront; i <= last; ++i) {
                if (skyTextures[size_t(i)]) continue;
                const std::string file =
                    platform::ResolveScenePath(stem + FaceSuffixes[size_t(i)] + extension, folder);
                // The down face is optional: without a file it is passed over with no log entry.
                if (i == faceDown && !std::filesystem::is_regular_file(file, ec)) continue;
                try {
                    skyTextures[size_t(i)] = TextureClass::CreateFromFile(this, 0, file);
                } catch (const std::exception& e) {
                    DebugLog("Sky face not loaded: " + file + ": " + e.what());
                }
            }
            // The first folder with a left face ends the search, even if some of its other faces
            // failed, so pictures from different folders are not mixed.
            return;
        }
    }
}

void SkyClass::DrawSkyBox(TZvOpenGL& view) {
    const bool withDown = DisplaySwitches[_TransparentGround];
    LoadMissingFaces(withDown);
    const int32_t last = withDown ? faceDown : faceUp;
    const MagFilterType savedMag = view.MagFilter;
    for (int32_t i = faceFront; i <= last; ++i) {
        TextureClass* face = skyTextures[size_t(i)].get();
        if (!face) continue;
        face->MarkUsed(view);
        // The filter is set on the view just for this upload and put back at once, so other
        // textures keep the view's own setting.
        view.MagFilter = smoothSky ? ffLinear : ffNearest;
        if (compressTexture)
            face->UploadClampedCompressed(view);
        else
            face->UploadClamped(view);
        view.MagFilter = savedMag;
    }
    // With smoothing, each face moves 10 units inward but keeps its full width, so neighbouring
    // faces cross near the edges and leave no gap there.
    const double inset = smoothSky ? 10 : 0;
    const double S = BoxHalfSide;
    const int width = view.GetViewportWidth(), heightPx = view.GetViewportHeight();
    GLCameraClass& camera = *view.Camera();

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The box has its own near and far planes. The max calls keep a viewport of zero height from
    // dividing by zero.
    gluPerspective(camera.ViewAngle, double(std::max(1, width)) / std::max(1, heightPx), 1, 10000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (view.ReflectionPass) {
        // A mirrored camera reverses the winding of the faces, so culling would drop the ones that
        // should be seen.
        glDisable(GL_CULL_FACE);
        glViewport(0, 0, view.ReflectionSize, view.ReflectionSize);
        glLoadMatrixd(view.ReflectionMatrix.data());
    } else {
        glViewport(1, 1, width - 2, heightPx - 2);
        // The rolls come before gluLookAt in the matrix product, so they turn the picture about
        // the line of sight.
        if (camera.FlyingRoll) glRotated(view.AppliedRoll, 0, 0, 1);
        if (view.ExtraRoll != 0) glRotated(view.ExtraRoll, 0, 0, 1);
        const ZvPointType eye = camera.Eye.AsZvPoint(), at = camera.LookAt.AsZvPoint();
        gluLookAt(eye.x, eye.y, eye.z, at.x, at.y, at.z, 0, camera.UpsideDown ? -1 : 1, 0);
    }
    glDisable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    // The box is only a backdrop; depth testing returns once all faces are drawn.
    DisableDepthTestForSky();
    glEnable(GL_TEXTURE_2D);
    // The box stands far beyond any fog distance: fogged, it would be one flat colour.
    const GLboolean fogOn = glIsEnabled(GL_FOG);
    glDisable(GL_FOG);
    const ProjectClass* project = Project();
    const float grey = float(Shade(project ? project->SunAltitude : 45, project && project->night, 0.9, 0.1));
    glColor3f(grey, grey, grey);
    const ZvPointType eye = camera.Eye.AsZvPoint();
    // The box follows the eye in x and z, so its walls never come nearer. Its height stays fixed,
    // so climbing shifts the view against it.
    glTranslated(eye.x, 0, eye.z);
    // Each face is drawn at +z and then turned. This half turn adds to the turns below: the
    // front's 180 makes 360 and leaves it at +z, while the default case ends at -z.
    glRotated(180, 0, 1, 0);
    for (int32_t i = faceFront; i <= last; ++i) {
        TextureClass* face = skyTextures[size_t(i)].get();
        if (!face) continue;
        glPushMatrix();
        switch (i) {
        case faceRight:
            glRotated(90, 0, 1, 0);
            break;
        case faceFront:
            glRotated(180, 0, 1, 0);
            break;
        case faceLeft:
            glRotated(270, 0, 1, 0);
            break;
        case faceUp:
            glRotated(-90, 1, 0, 0);
            glRotated(180, 0, 0, 1);
            break;
        case faceDown:
            glRotated(90, 1, 0, 0);
            break;
        default:
            break;
        }
        glBindTexture(GL_TEXTURE_2D, face->GetGLName(view));
        const double z = S - inset;
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1), glVertex3d(-S, S, z);
        glTexCoord2f(1, 1), glVertex3d(S, S, z);
        glTexCoord2f(1, 0), glVertex3d(S, -S, z);
        glTexCoord2f(0, 0), glVertex3d(-S, -S, z);
        glEnd();
        glPopMatrix();
    }
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    if (fogOn) glEnable(GL_FOG);
    // The box replaced both matrices and the viewport, so the view's camera has to be applied
    // again before the scene is drawn.
    view.ApplyCamera();
    glEnable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    if (view.ReflectionPass) glEnable(GL_CULL_FACE);
    view.LogGLErrors();
}
