// Drawing the ground: per-texture batches of the visible cells, display lists of patch cells, and
// the blended pass sorted by distance from the eye.
#include "terrain/TerrainDrawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvVector.h"
#include "project/ProjectClass.h" // the visible cells batch on the project's terrain
#include "terrain/TerrainClass.h"
#include "terrain/TerrainPatch.h"
#include "view/opengl/ContextLists.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

// Draws the ground in two stages that must run in order within a frame. CollectVisibleCells finds
// the cells in view, and MarkVisible hands each one on to AddVisibleCell, which queues a display
// list or keeps the cell for batching. Draw then calls the queued lists and sorts triangles into
// batches only if the shared ground lists could not draw the frame, while DrawTransparent needs
// the batches in any case. Both end in PolygonClass::Draw, which leaves out faces covered by roads
// or rivers. The batch arrays count from 1, with slot 0 as a placeholder.
int32_t SelectedPatchId = 0;
// Compared in DrawOutline with the corner numbers 1 to 3, so 0 matches no corner.
int32_t SelectedPatchPoint = 0;

namespace {

const float GroundWhite[4] = {1, 1, 1, 1};

// Decides both the texture and the way its coordinates are computed, so the two have to ask the
// same question. A triangle without an overlay texture keeps its ground texture even while the
// street map is on.
bool OverlayOn(const PolygonClass& triangle) {
    return DisplaySwitches[_StreetMap] && triangle.overlayTexture != nullptr;
}

TextureClass* DrawingTexture(const PolygonClass& triangle) {
    return OverlayOn(triangle) ? triangle.overlayTexture : triangle.texture;
}

// A null texture binds name 0, so the triangles do not inherit whatever was bound before them.
void BindGroundTexture(TZvOpenGL& view, TextureClass* texture) {
    glBindTexture(GL_TEXTURE_2D, texture ? texture->GetGLName(view) : 0);
}

// Lists hold what the plain pass draws, the water's mirrored pass too (the same context, the mirror in
// the matrix); picking names, wire frames, other passes and off-screen frames (a context of their own)
// draw triangle by triangle.
bool MayUseGroundLists(const TZvOpenGL& view) {
    if (CurrentRenderPass != 0 || view.Offscreen || DisplaySwitches[_WireFrame] ||
        DisplaySwitches[_TransparentGround])
        return false;
    // The mode is asked of GL because a picking pass runs the same drawing code under GL_SELECT,
    // and there the name of each triangle has to be loaded separately.
    GLint mode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    return mode == GL_RENDER;
}

} // namespace

// The mode counts only for the first upload to a view: a texture that is already there returns
// early and keeps what it has.
void EnsureTextureUploaded(TZvOpenGL& view, TextureClass* texture, int32_t mode) {
    if (!texture || texture->IsUploadedTo(view)) return;
    texture->MarkUsed(view);
    texture->UploadWithMode(view, mode);
}

void TerrainClass::CollectVisibleCells(TZvOpenGL* view) {
    ClearBatches();
    if (view && MayUseGroundLists(*view)) {
        // The lists draw whole blocks: a block whose sphere round its cells' spheres is in view holds
        // every cell the walk would find, and one out of view holds none.
        groundLists.MarkBlocksInView(*this, FrustumPlanes);
        // Patch cells have display lists of their own, so they are looked up one by one even when
        // whole blocks serve the rest of the ground.
        MarkVisiblePatchCells(view);
        // The planes are saved because FillBatches may need the full walk later, and by then
        // FrustumPlanes could describe another view. Clearing cellsWalked_ is what tells it that
        // the walk is still owed.
        walkPlanes_ = FrustumPlanes;
        cellsWalked_ = false;
        return;
    }
    for (size_t i = 1; i < cullingBlocks.size(); ++i)
        if (cullingBlocks[i]) cullingBlocks[i]->CullAndMark(view);
}

// The postponed half of CollectVisibleCells, run from FillBatches when the batches turn out to be
// needed after all. It culls with the saved planes so that it finds the cells of the view that was
// collected.
void TerrainClass::WalkAllCells(TZvOpenGL* view) {
    cellsWalked_ = true;
    // The patch cells found already are stamped with this frame and not taken twice.
    for (size_t i = 1; i < cullingBlocks.size(); ++i)
        if (cullingBlocks[i]) cullingBlocks[i]->CullAndMark(view, walkPlanes_);
}

void TerrainClass::MarkVisiblePatchCells(TZvOpenGL* view) {
    // The paths from the culling roots down to each patch cell are kept between frames and rebuilt
    // when either counter moves. They hold raw node pointers, so a change that adds, removes or
    // frees nodes must move one of the counters, or the loop below would follow stale pointers.
    if (patchPathsGround_ != GroundChanges() || patchPathsCulling_ != CullingChanges()) {
        patchPathsGround_ = GroundChanges();
        patchPathsCulling_ = CullingChanges();
        patchPathNodes_.clear();
        patchPaths_.clear();
        std::vector<VisibleClass*> path;
        auto walk = [&](auto& self, VisibleClass* node) -> void {
            path.push_back(node);
            if (node->HasChildren()) {
                for (size_t i = 1; i < node->Children.size(); ++i)
                    if (node->Children[i]) self(self, node->Children[i]);
            } else if (auto* cell = dynamic_cast<TerrainGridClass*>(node); cell && cell->patchTriangles) {
                // Paths lie end to end in one array, each noted as its start and length. With 10
                // nodes stored already, a path of 4 becomes (10, 4) and its cell is the last
                // entry, at index 13.
                patchPaths_.emplace_back(uint32_t(patchPathNodes_.size()), uint32_t(path.size()));
                patchPathNodes_.insert(patchPathNodes_.end(), path.begin(), path.end());
            }
            path.pop_back();
        };
        for (size_t i = 1; i < cullingBlocks.size(); ++i)
            if (cullingBlocks[i]) walk(walk, cullingBlocks[i]);
    }
    // The walk's rule along each path: out at the first node wholly outside, in at the first wholly
    // inside or at the cell itself.
    for (const auto& [first, count] : patchPaths_)
        for (uint32_t k = 0; k < count; ++k) {
            VisibleClass& node = *patchPathNodes_[first + k];
            const int32_t side = FrustumSide(FrustumPlanes, node.Centre, node.Radius);
            if (side < 0) break;
            // For the path (10, 4), a node 11 wholly inside marks the cell at 13 without testing
            // nodes 12 and 13. A cell that merely straddles the frustum is reached with k + 1 ==
            // count and still counts as visible.
            if (side > 0 || k + 1 == count) {
                patchPathNodes_[first + count - 1]->MarkVisible(view);
                break;
            }
        }
}

// Sorts a visible cell into one of two routes. In the plain pass a cell with patch triangles goes
// by its own display list, and in the other passes or with transparent ground it joins the batches
// like any other cell, since those need its single triangles.
void TerrainClass::AddVisibleCell(TZvOpenGL* view, TerrainGridClass& cell) {
    if (cell.patchTriangles && CurrentRenderPass == 0 && !DisplaySwitches[_TransparentGround]) {
        // The list is rebuilt when the cell changed, has no list yet, or has one that belongs to
        // another context.
        if (view && (cell.dirty || cell.displayList == 0 || cell.listContext != view->ContextId()))
            cell.CompileDisplayList(*view);
        // If the contexts still differ after compiling, CompileDisplayList has already drawn the
        // cell, and the number would mean nothing in this context. Without a view the number may
        // be 0, which Draw skips.
        if (!view || cell.listContext == view->ContextId()) listBatch.push_back(cell.displayList);
        return;
    }
    // With its base hidden and no patch triangles, the cell has nothing to show.
    if (!cell.patchTriangles && cell.hideBase) return;
    if (!cell.patchTriangles) groundLists.MarkVisible(*this, cell);
    // Sorted into batches only if the frame needs them: the lists draw most frames without.
    visibleCells.push_back(&cell);
    batchesFilled = false;
}

// Groups the triangles of the visible cells by the texture they are drawn with, so that Draw binds
// each texture once. Repeated calls in a frame return early until AddVisibleCell adds another
// cell.
void TerrainClass::FillBatches(TZvOpenGL& view) {
    if (!cellsWalked_) WalkAllCells(&view);
    if (batchesFilled) return;
    batchesFilled = true;
    batchCounts.assign(1, 0);
    batchTextures.assign(1, nullptr);
    for (TerrainGridClass* cell : visibleCells)
        for (PolygonClass* triangle = cell->FirstPolygon(); triangle; triangle = cell->NextPolygon()) {
            TextureClass* texture = DrawingTexture(*triangle);
            // A linear search is enough to find the batch; b ends one past the last entry when the
            // texture is new, which is the index the push below gives it.
            size_t b = 1;
            while (b < batchTextures.size() && batchTextures[b] != texture)
                ++b;
            if (b == batchTextures.size()) {
                batchTextures.push_back(texture);
                batchCounts.push_back(0);
                // The triangle arrays outlive the frame and are reused by batch number. Only the
                // counts are reset, so entries beyond batchCounts[b] may be left over from earlier
                // frames and must not be read.
                if (batchPolygons.size() <= b) batchPolygons.emplace_back(1000);
            }
            int32_t& count = batchCounts[b];
            std::vector<PolygonClass*>& places = batchPolygons[b];
            ++count;
            // Index 0 is unused, so 1000 places hold 999 triangles. The 1000th makes count equal
            // to the size and doubles the array to 2000 before the write.
            if (size_t(count) >= places.size()) places.resize(std::max<size_t>(1000, 2 * places.size()));
            places[size_t(count)] = triangle;
        }
    // Uploading waits until the batches are complete, so each texture is checked once rather than
    // once per triangle.
    for (size_t b = 1; b < batchTextures.size(); ++b)
        EnsureTextureUploaded(view, batchTextures[b], umPlain);
}

void TerrainClass::Draw(TZvOpenGL& view) {
    GLOneLightClass* light = view.Lights() ? view.Lights()->GetByIndex(GL_LIGHT1) : nullptr;
    const bool strengthen =
        light && (CurrentRenderPass == 0 || CurrentRenderPass == 4 || CurrentRenderPass == 5);
    // The ground is lit with 1.6 times the diffuse light. This changes GL state only, not the
    // light object, which is why the plain value can be set again from light->Diffuse at the end;
    // a return in between would leave the stronger light on for whatever is drawn next.
    if (strengthen) {
        const GLColourClass& d = light->Diffuse;
        const float diffuse[4] = {d.Red * 1.6f, d.Green * 1.6f, d.Blue * 1.6f, d.Alpha};
        glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    }
    if (!view.Offscreen)
        for (size_t i = 1; i < listBatch.size(); ++i)
            if (listBatch[i] > 0) glCallList(GLuint(listBatch[i]));
    glPushMatrix();
    SetMaterialColourOnly(GroundWhite);
    const bool texturing = CurrentRenderPass == 0 || CurrentRenderPass == 6;
    if (texturing) glEnable(GL_TEXTURE_2D);
    const bool wire = DisplaySwitches[_WireFrame];
    const bool listed = MayUseGroundLists(view) && groundLists.Draw(view, *this);
    // Filling the batches also runs the postponed walk, so a frame served by the ground lists is
    // spared both.
    if (!listed) FillBatches(view);
    for (size_t b = 1; b < batchTextures.size() && !listed; ++b) {
        const std::vector<PolygonClass*>& places = batchPolygons[b];
        if (texturing) {
            BindGroundTexture(view, batchTextures[b]);
            for (int32_t k = 1; k <= batchCounts[b]; ++k) {
                PolygonClass& t = *places[size_t(k)];
                // GL does not accept glLoadName between glBegin and glEnd, so each triangle gets a
                // pair of its own here. In wire frame EmitTriangle opens a line loop itself, and
                // an outer glBegin would nest.
                if (t.pickId != 0) glLoadName(GLuint(t.pickId));
                if (!wire) glBegin(GL_TRIANGLES);
                t.Draw(view, OverlayOn(t));
                if (!wire) glEnd();
                if (t.pickId != 0) glLoadName(0);
                if (t.highlighted) {
                    glDisable(GL_TEXTURE_2D);
                    t.DrawOutline(view);
                    glEnable(GL_TEXTURE_2D);
                }
            }
        } else {
            // No names or outlines are needed in these passes, so a whole batch shares one
            // glBegin.
            if (!wire) glBegin(GL_TRIANGLES);
            for (int32_t k = 1; k <= batchCounts[b]; ++k)
                places[size_t(k)]->Draw(view, OverlayOn(*places[size_t(k)]));
            if (!wire) glEnd();
        }
    }
    if (texturing) glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    if (strengthen) {
        const GLColourClass& d = light->Diffuse;
        const float diffuse[4] = {d.Red, d.Green, d.Blue, d.Alpha};
        glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    }
    SetMaterialColour(GroundWhite);
}

// Blending mixes each triangle with what is already on the screen, so the far ones have to be
// drawn first. The batches serve only as the list of triangles here, because their order by
// texture is given up for the order by distance.
void TerrainClass::DrawTransparent(TZvOpenGL& view) {
    FillBatches(view);
    std::vector<PolygonClass*> sorted(1, nullptr);
    const ZvPointType eye{view.Camera()->Eye.x, view.Camera()->Eye.y, view.Camera()->Eye.z, 1};
    for (size_t b = 1; b < batchTextures.size(); ++b)
        for (int32_t k = 1; k <= batchCounts[b]; ++k) {
            PolygonClass* t = batchPolygons[b][size_t(k)];
            // The distance is stored on the triangle before sorting, so the comparison does not
            // compute it again. One centre stands for the whole triangle.
            t->eyeDistance = VectorDistance(eye, t->Centre());
            sorted.push_back(t);
        }
    const int32_t n = static_cast<int32_t>(sorted.size()) - 1;
    // The sort starts after the null placeholder in slot 0, which the comparison would otherwise
    // dereference.
    std::sort(sorted.begin() + 1, sorted.end(),
              [](const PolygonClass* a, const PolygonClass* b) { return a->eyeDistance < b->eyeDistance; });
    glPushMatrix();
    // With culling off, back faces show through the transparent ground too; it is switched on
    // again below.
    glDisable(GL_CULL_FACE);
    const float colour[4] = {1, 1, 1, float(alphaValue)};
    SetMaterialColourOnly(colour);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    const bool wire = DisplaySwitches[_WireFrame];
    TextureClass* bound = nullptr;
    bool anyBound = false;
    // The order is ascending, so running from n down to 1 draws from far to near.
    for (int32_t k = n; k >= 1; --k) {
        PolygonClass& t = *sorted[size_t(k)];
        TextureClass* texture = DrawingTexture(t);
        // Null is a valid texture here, so bound alone cannot tell "nothing bound yet" from "bound
        // to none"; anyBound makes sure the first triangle binds.
        if (!anyBound || texture != bound) {
            BindGroundTexture(view, texture);
            bound = texture;
            anyBound = true;
        }
        if (t.pickId != 0) glLoadName(GLuint(t.pickId));
        if (!wire) glBegin(GL_TRIANGLES);
        t.Draw(view, OverlayOn(t));
        if (!wire) glEnd();
        if (t.pickId != 0) glLoadName(0);
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glPopMatrix();
}

void TerrainGridClass::MarkVisible(TZvOpenGL* view) {
    // The frame stamp keeps a cell that is reached twice in a frame, by its patch path and by the
    // full walk, from being added twice.
    if (LastVisibleFrame != FrameNumber) {
        TerrainClass* terrain = CurrentProject && CurrentProject->terrain ? CurrentProject->terrain.get()
                                                                          : FindOwner<TerrainClass>();
        if (terrain) terrain->AddVisibleCell(view, *this);
    }
    LastVisibleFrame = FrameNumber;
}

// Builds the list of a patch cell, or draws the cell straight away if no list can be used. It is
// called while cells are being collected, so the view's matrices and context must already be set
// by then.
void TerrainGridClass::CompileDisplayList(TZvOpenGL& view) {
    if (!patchTriangles) return;
    const bool overlay = DisplaySwitches[_StreetMap] && overlayTexture != nullptr;
    // A list keeps the texture names it was compiled with: the textures must be up before it.
    for (PolygonClass* t = patchTriangles; t; t = t->next)
        EnsureTextureUploaded(view, overlay ? overlayTexture : t->texture);
    // Where the list is not the view's to call, the cell draws at once.
    const bool compile = !view.Offscreen && ListsServeView(listContext, view, [this] { displayList = 0; });
    if (compile) {
        if (displayList == 0) displayList = int32_t(MakeContextLists(1, listContext, view));
        glNewList(GLuint(displayList), GL_COMPILE);
    }
    // The whole cell answers to the pick id of its first patch triangle.
    glLoadName(GLuint(patchTriangles->pickId));
    glPushMatrix();
    SetMaterialColourOnly(GroundWhite);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_TRIANGLES);
    TextureClass* bound = nullptr;
    for (PolygonClass* t = patchTriangles; t; t = t->next) {
        TextureClass* texture = t->texture;
        if (overlay) {
            texture = overlayTexture;
            t->hasOverlay = hasOverlay;
        }
        // A texture cannot be bound inside glBegin, so the run of triangles is closed and reopened
        // at each change. A triangle without a texture continues with the one bound before it.
        if (texture && texture != bound) {
            glEnd();
            BindGroundTexture(view, texture);
            bound = texture;
            glBegin(GL_TRIANGLES);
        }
        t->Draw(view, overlay);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    glLoadName(0);
    if (compile) {
        glEndList();
        // Cleared only when a list was really recorded; a cell drawn at once stays dirty and is
        // compiled when a view can keep its list.
        dirty = false;
    }
    SetMaterialColour(GroundWhite);
}

// Passes the texture on to base and patch triangles alike. The cell's hasOverlay is copied as it
// stands, so it has to be set before this call.
void TerrainGridClass::SetOverlayTexture(TextureClass* texture) {
    NoteChanged();
    overlayTexture = texture;
    for (PolygonClass* list : {baseTriangles, patchTriangles})
        for (PolygonClass* t = list; t; t = t->next) {
            t->hasOverlay = hasOverlay;
            t->overlayTexture = texture;
        }
}

// Cut faces are used only while roads are shown and at least one face is covered. Otherwise the
// three corners give the same ground with a single triangle.
void PolygonClass::Draw(TZvOpenGL& view, bool overlay) {
    if (!DisplaySwitches[_Road] || !hasCoveredFaces) {
        DrawWhole(view, overlay);
        return;
    }
    for (size_t k = 1; k < faces.size(); ++k)
        if (faces[k] && !faces[k]->covered) DrawFace(view, *faces[k], overlay);
}

void PolygonClass::DrawWhole(TZvOpenGL& view, bool overlay) {
    DrawVertexType r[3];
    for (size_t k = 0; k < 3; ++k)
        r[k] = DrawVertexType{corners[k]->position, corners[k]->normal};
    EmitTriangle(view, r[0], r[1], overlay, r[2]);
}

// A face corner within 0.01 of a triangle corner in x and in z takes that corner's position and
// normal, so it meets the neighbouring triangles without a gap. For a corner at (10, 20), the
// point (10.004, 19.995) matches and (10.02, 20) does not. Other points use the face's own height
// and the triangle's plane normal. The plan's y is the ground's z.
void PolygonClass::DrawFace(TZvOpenGL& view, const FaceClass& face, bool overlay) {
    DrawVertexType r[3];
    for (size_t k = 0; k < 3; ++k) {
        const TPoint2D& c = *face.corners[k];
        const VertexType* match = nullptr;
        for (VertexType* v : corners)
            if (!match && std::fabs(v->position.x - c.x) < 0.01 && std::fabs(v->position.z - c.y) < 0.01)
                match = v;
        if (match)
            r[k] = DrawVertexType{match->position, match->normal};
        else
            r[k] = DrawVertexType{ZvPointType{float(c.x), float(face.heights[k]), float(c.y), 1}, plane};
    }
    EmitTriangle(view, r[0], r[1], overlay, r[2]);
}

void PolygonClass::TextureCoords(const DrawVertexType (&r)[3], bool overlay, float (&u)[3],
                                 float (&v)[3]) const {
    // Clamping keeps rounding at the edges from sampling beyond the image, and v is turned over,
    // so 0.25 becomes 0.75.
    auto clampAndFlip = [&] {
        for (size_t k = 0; k < 3; ++k) {
            u[k] = std::fmin(std::fmax(u[k], 0.0f), 1.0f);
            v[k] = 1 - std::fmin(std::fmax(v[k], 0.0f), 1.0f);
        }
    };
    const DelaunayClass* patch =
        overlay && hasOverlay && pickId != 0 && CurrentProject && CurrentProject->groundPatchs
            ? CurrentProject->groundPatchs->FindPatchById(pickId)
            : nullptr;
    // The overlay is stretched over the patch's outer bounds: with x running from 100 to 300, a
    // vertex at 150 gets u = 0.25.
    if (patch) {
        const double x0 = patch->outerMin[0], z0 = patch->outerMin[2];
        const double w = patch->outerMax[0] - x0, h = patch->outerMax[2] - z0;
        for (size_t k = 0; k < 3; ++k) {
            u[k] = float((r[k].position.x - x0) / w);
            v[k] = float((r[k].position.z - z0) / h);
        }
        clampAndFlip();
        return;
    }
    // Here the map is laid over the plan with a margin of 50 on each side. For a map from 0 to 900
    // the width is 1000, and x = 200 gives u = 250 / 1000 = 0.25. The plan depth turns z round,
    // because it runs against the map's y.
    if (overlay && !hasOverlay && CurrentProject) {
        const ProjectClass& p = *CurrentProject;
        const double w = p.streetMapMaxX - p.streetMapMinX + 50 + 50,
                     h = p.streetMapMaxY - p.streetMapMinY + 50 + 50;
        const double x0 = p.streetMapMinX - 50, y0 = p.streetMapMinY - 50;
        for (size_t k = 0; k < 3; ++k) {
            u[k] = float((r[k].position.x - x0) / w);
            v[k] = float((TerrainPlanDepth - y0 - r[k].position.z) / h);
        }
        return;
    }
    const double minX = std::fmin(std::fmin(r[0].position.x, r[1].position.x), r[2].position.x);
    const double minZ = std::fmin(std::fmin(r[0].position.z, r[1].position.z), r[2].position.z);
    // One texture tile spans ten grid steps, and its whole number is subtracted to keep
    // coordinates small. With a step of 10, a triangle from x = 230 to 240 lies in tile 2 and gets
    // u from 0.3 to 0.4.
    const double tileU = std::trunc(0.1 * std::nearbyint(minX / gridDeltaX));
    const double tileV = std::trunc(0.1 * std::nearbyint(minZ / gridDeltaZ));
    auto fill = [&](double tu, double tv) {
        for (size_t k = 0; k < 3; ++k) {
            u[k] = float(r[k].position.x / gridDeltaX * 0.1 - tu);
            v[k] = float(r[k].position.z / gridDeltaZ * 0.1 - tv);
        }
    };
    fill(tileU, tileV);
    if (!(overlay && hasOverlay)) return;
    auto any = [](const float(&a)[3], auto test) { return test(a[0]) || test(a[1]) || test(a[2]); };
    double tu = tileU, tv = tileV;
    // Truncation goes towards zero, so a triangle left of the origin lands in the wrong tile. From
    // x = -10 to 0 with a step of 10, u runs from -0.1 to 0; moving to tile -1 gives 0.9 to 1.
    // Without the shift the clamp would flatten the triangle's texture to one edge.
    if (any(u, [](float x) { return x < -0.0001f; }))
        tu = tileU - 1;
    else if (any(u, [](float x) { return x > 1.0001f; }))
        tu = tileU + 1;
    if (any(v, [](float x) { return x < -0.0001f; }))
        tv = tileV - 1;
    else if (any(v, [](float x) { return x > 1.0001f; }))
        tv = tileV + 1;
    fill(tu, tv);
    clampAndFlip();
}

void PolygonClass::EmitTriangle(TZvOpenGL&, const DrawVertexType& r1, const DrawVertexType& r2, bool overlay,
                                const DrawVertexType& r3) {
    const DrawVertexType r[3] = {r1, r2, r3};
    float u[3], v[3];
    TextureCoords(r, overlay, u, v);
    const bool wire = DisplaySwitches[_WireFrame];
    if (wire) glBegin(GL_LINE_LOOP);
    // Normal and texture coordinate come before the vertex because glVertex takes the values
    // current at that moment.
    for (size_t k = 0; k < 3; ++k) {
        glNormal3f(r[k].normal.x, r[k].normal.y, r[k].normal.z);
        glTexCoord2f(u[k], v[k]);
        glVertex3f(r[k].position.x, r[k].position.y, r[k].position.z);
    }
    if (wire) glEnd();
}

void PolygonClass::DrawOutline(TZvOpenGL&) {
    if (CurrentRenderPass != 0 && CurrentRenderPass != 6) return;
    // With lighting on, glColor would not set the line colour directly. Draw has already switched
    // texturing off before calling this.
    glDisable(GL_LIGHTING);
    if (highlighted)
        glColor4f(1, 0, 0, 1);
    else
        glColor4f(1, 1, 0, 1);
    glBegin(GL_LINE_LOOP);
    for (VertexType* c : corners)
        glVertex3f(c->position.x, c->position.y, c->position.z);
    glEnd();
    glColor4f(1, 1, 1, 1);
    glEnable(GL_LIGHTING);
    const float red[4] = {1, 0, 0, 1}, yellow[4] = {1, 1, 0, 1};
    for (int32_t k = 1; k <= 3; ++k) {
        const VertexType& c = *corners[size_t(k - 1)];
        // Each corner's sphere carries its number, 1 to 3, as its pick name, so a hit tells which
        // corner was meant.
        glLoadName(GLuint(k));
        SetMaterialColour(k == SelectedPatchPoint || c.selection > 0 ? yellow : red);
        glPushMatrix();
        glTranslatef(c.position.x, c.position.y, c.position.z);
        DrawSphere(2);
        glPopMatrix();
        SetMaterialColour(GroundWhite);
        glLoadName(0);
    }
}
