/*
 * Answers lookups on the project's textures, roads, signs, scripts and placed instances, and
 * carries out edits that reach across several of those collections. The instance, script and model
 * arrays are walked from index 1, with slot 0 left out. BuildInstanceList fills PlugInInstances,
 * which PrepareScriptActions and GetNextScriptableInstance then search, so it has to run before
 * them. GetInstancesInRect narrows the result of GetInstanceList, and RaiseTerrain ends by calling
 * DropInstancesToGround so that objects follow the changed heights.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/ObjectInstanceList.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/ObjectInstance.h"
#include "models/instances/SignInstance.h"
#include "models/instances/TreeInstance.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/StringList.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "project/ScriptClass.h"
#include "scenery/ShorelineClass.h"
#include "roads/RoadClass.h"
#include "scenery/SceneryCurves.h"
#include "scenery/VisibilityGroupClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainHeight.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainPolygon.h"
#include "view/opengl/GLLights.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

namespace project_queries {

// Index i of a 1-based array, or the range error.
template <class T> T& At(std::vector<T>& array, int32_t i) {
    // The sign is tested before the cast, which would turn a negative index into a huge one. Index
    // 0 passes: an array of size 3 accepts 0 to 2.
    if (i < 0 || size_t(i) >= array.size()) throw ERangeError();
    return array[size_t(i)];
}

// Bit 0 of the set stands for scriptable, bit 1 for having commands and bit 2 for marked. For set
// 5 and an instance that is scriptable but not marked, the answer is true with all false, and
// false with all true. An empty set gives false for any and true for all, so callers must treat 0
// separately.
bool HasProperties(ObjectInstanceClass& instance, InstancePropertySetType set, bool all) {
    const bool props[] = {instance.IsScriptable(), instance.HasCommands(), instance.IsMarked()};
    bool any = false, every = true;
    for (int bit = 0; bit < 3; ++bit) {
        if (!(set & (1 << bit))) continue;
        any = any || props[bit];
        every = every && props[bit];
    }
    return all ? every : any;
}

} // namespace project_queries

using project_queries::At;

TextureArrayType& ProjectClass::CategoryTextures(int32_t category) {
    return TextureCategory(category).Textures;
}

// An index outside the array throws, while an empty slot is a valid answer and gives null.
void ProjectClass::GetTexture(int32_t category, int32_t i, IZvTexture*& texture) {
    TextureClass* t = At(CategoryTextures(category), i);
    texture = t ? static_cast<IZvTexture*>(t) : nullptr;
}

// This is the last valid index, not a count of textures, and it is -1 for an empty array.
int32_t ProjectClass::GetTextureHighIndex(int32_t category) {
    return int32_t(CategoryTextures(category).size()) - 1;
}

int32_t ProjectClass::GetVisibilityGroupHighIndex() {
    return int32_t(visibilityGroups.size()) - 1;
}

// An empty slot or an object of another type gives an empty name instead of an error.
void ProjectClass::GetVisibilityGroupName(int32_t i, std::string& name) {
    auto* group = ZvAs<VisibilityGroupClass>(At(visibilityGroups, i));
    name = group ? group->name : std::string();
}

void ProjectClass::GetRoad(int32_t i, IZvRoad*& road) {
    RoadClass* r = GetRoad(i);
    road = r ? static_cast<IZvRoad*>(r) : nullptr;
}

// Slot 0 is not counted, so valid sign numbers run from 1 up to and including this value.
int32_t ProjectClass::GetSignCount() {
    return int32_t(SignInstances.size()) - 1;
}

void ProjectClass::GetSign(int32_t i, IZvSignInstance*& sign) {
    auto* s = ZvAs<SignInstanceClass>(At(SignInstances, i));
    sign = s ? static_cast<IZvSignInstance*>(s) : nullptr;
}

void ProjectClass::GetFlightPath3D(int32_t i, IZvInstance*& path) {
    IZvDBObject* item = ZvAs<DBObjectClass>(flightPaths3D->GetItem(i));
    path = ZvQuery<IZvInstance>(item);
}

void ProjectClass::GetCameraPositionName(int32_t i, std::string& name) {
    name = At(cameraPositions, i).name;
}

// The first match wins when names repeat. Slot 0 is not searched, so 0 is never returned and -1
// means not found.
int32_t ProjectClass::FindCameraPosition(const std::string& name) const {
    for (size_t i = 1; i < cameraPositions.size(); ++i)
        if (cameraPositions[i].name == name) return int32_t(i);
    return -1;
}

void ProjectClass::GetScriptMessage(int32_t i, ScriptMessageType& message) {
    // Unlike the getters that go through At, this one leaves slot 0 out of the accepted range.
    ZV_ASSERT(i >= 1 && i <= GetScriptMessageCount(), "Script message index out of range");
    message = scriptMessageList[size_t(i)];
}

void ProjectClass::GetScript(int32_t i, IZvScript*& script) {
    auto* item = ZvAs<ScriptClass>(At(scriptList, i));
    script = item ? static_cast<IZvScript*>(item) : nullptr;
}

// Rewrites the loaded actions in place into the form with resolved instances. It stores raw
// pointers taken from PlugInInstances, so it must run after BuildInstanceList and again once those
// instances have been replaced.
void ProjectClass::PrepareScriptActions() {
    for (size_t s = 1; s < scriptList.size(); ++s) {
        auto* script = ZvAs<ScriptClass>(scriptList[s]);
        if (!script) continue;
        for (int32_t i = 1; i <= script->GetActionCount(); ++i) {
            ScriptRecord& a = script->Action(i);
            switch (a.action) {
            case _saSnowByBool:
                // The flag becomes a number, true giving 1 and false 0. A second run leaves the
                // action alone because it is now _saSnow.
                a.action = _saSnow;
                a.intArg = a.boolArg ? 1 : 0;
                break;
            case _saOrbitInstance:
            case _saPointToInstance:
            case _saInstanceCommand:
            case _saAllInstancesCommand:
                // Cleared first, so an ID that matches nothing leaves null and not a pointer from
                // an earlier run.
                a.instance = nullptr;
                for (size_t k = 1; k < PlugInInstances.size(); ++k)
                    if (PlugInInstances[k] && PlugInInstances[k]->GetID() == a.intArg) {
                        a.instance = PlugInInstances[k];
                        break;
                    }
                break;
            default:
                break;
            }
        }
    }
}

// Actions that point at the curve stay in their scripts and merely lose the reference. The curve
// is compared by address and never dereferenced.
void ProjectClass::ClearScriptReferences(const DBObjectClass* curve) {
    for (size_t s = 1; s < scriptList.size(); ++s)
        if (auto* script = ZvAs<ScriptClass>(scriptList[s]))
            for (int32_t i = 1; i <= script->GetActionCount(); ++i)
                if (script->Action(i).object == curve) script->Action(i).object = nullptr;
}

void ProjectClass::GetShoreline(int32_t i, IInterface*& shoreline) {
    // The intermediate variable fixes the conversion path: the caller receives the IInterface base
    // of IZvShoreline.
    IZvShoreline* answer = shorelines->Items(i);
    shoreline = answer;
}

void ProjectClass::GetVisibilityVariantName(int32_t i, std::string& name) {
    if (i < 0 || size_t(i) >= visibilitySelectionList.size()) throw ERangeError();
    name = visibilitySelectionList[size_t(i)];
}

void ProjectClass::AddSign(IZvSignInstance*& sign) {
    auto* s = new SignInstanceClass(CurrentProject);
    s->Texture = EnsureUnknownTexture();
    // The sign goes to the end of the array, so its index equals GetSignCount() right after this
    // call.
    SignInstances.push_back(s);
    sign = s;
}

// Only models and road models are searched, in that order, so a model wins if both hold the same
// ID. Trees, flags and signs are not found here.
ObjectInstanceClass* ProjectClass::FindInstanceByID(int32_t id) const {
    for (const DBObjectArray* array : {&ModelInstances, &RoadModelInstances})
        for (size_t i = 1; i < array->size(); ++i)
            if (auto* instance = ZvAs<ObjectInstanceClass>((*array)[i]); instance && instance->ID == id)
                return instance;
    return nullptr;
}

// Works as an iterator: null asks for the first replace model, and passing the previous answer
// back gives the next. The argument is null when there are no more or when the given model is not
// in the list. The first search starts at index 2, so the model at index 1 is never returned.
void ProjectClass::GetNextReplaceModel(ThreeDeeStudioClass*& model) {
    size_t from = 2;
    if (model) {
        const DBObjectClass* given = model;
        model = nullptr;
        // The search includes index 1, so any listed model can be given. One found at index 4
        // makes the scan go on from 5.
        const auto found = std::find(modelList.begin() + 1, modelList.end(), given);
        if (found == modelList.end()) return;
        from = size_t(found - modelList.begin()) + 1;
    }
    for (size_t i = from; i < modelList.size(); ++i)
        if (auto* m = ZvAs<ThreeDeeStudioClass>(modelList[i]);
            m && m->GetModelGroup() == ModelGroupType::_ReplaceModel) {
            model = m;
            return;
        }
}

// Rebuilds the list from scratch, with a null slot 0 so that numbering starts at 1. The order of
// the arrays here is the order in which GetNextScriptableInstance hands the instances out.
void ProjectClass::BuildInstanceList() {
    PlugInInstances.assign(1, nullptr);
    for (const DBObjectArray* array : {&ModelInstances, &RoadModelInstances, &TreeInstances,
                                       &RoadTreeInstances, &Tree3DInstances, &FlagInstances, &SignInstances})
        for (size_t i = 1; i < array->size(); ++i)
            if (auto* instance = ZvAs<ObjectInstanceClass>((*array)[i]); instance && instance->Scriptable)
                PlugInInstances.push_back(instance);
}

// Null starts the walk, and the last or an unknown instance ends it with null. The current
// instance is passed by value, so a caller may use one variable for both arguments. Slot 0 must
// exist, which BuildInstanceList ensures, because high is the size less one.
void ProjectClass::GetNextScriptableInstance(IZvInstance* instance, IZvInstance*& next) {
    next = nullptr;
    const size_t high = PlugInInstances.size() - 1;
    if (high == 0) return;
    if (!instance) {
        next = PlugInInstances[1];
        return;
    }
    // Stops one short of the end so that i + 1 stays valid: with three instances high is 3 and i
    // reaches 2.
    for (size_t i = 1; i < high; ++i)
        if (PlugInInstances[i] == instance) {
            next = PlugInInstances[i + 1];
            return;
        }
}

void ProjectClass::GetCommandNames(TStringList& names) {
    names.Clear();
    names.Add("* RESET *");
    for (size_t m = 1; m < modelList.size(); ++m) {
        auto* model = ZvAs<ThreeDeeStudioClass>(modelList[m]);
        if (!model) continue;
        const auto& commands = model->Commands;
        // Models may share command names, so a name is added only if the list lacks it. The
        // comparison also covers the reset entry added above.
        for (size_t c = 1; c < commands.size(); ++c)
            if (std::find(names.Strings.begin(), names.Strings.end(), commands[c].Name) ==
                names.Strings.end())
                names.Add(commands[c].Name);
    }
}

// The two filters work differently: one property out of required is enough to stay in, but only an
// instance with every property in excluded is dropped. With 3 in both, an instance that is
// scriptable but has no commands is kept, and one with both is dropped. The caller has to free the
// list.
void ProjectClass::GetInstanceList(uint8_t modelGroup, InstancePropertySetType required,
                                   InstancePropertySetType excluded, IZvEnumerator*& list) {
    using project_queries::HasProperties;
    auto* result = new ObjectInstanceListManagerClass(this);
    // Handed out before filling, so the caller already holds the list if something below throws.
    list = result;
    for (const DBObjectArray* array : {&ModelInstances, &RoadModelInstances})
        for (size_t i = 1; i < array->size(); ++i) {
            auto* instance = ZvAs<ObjectInstanceClass>((*array)[i]);
            if (!instance) continue;
            // A filter of 0 has to be skipped: HasProperties answers false here and true in the
            // next test for an empty set, and either would reject every instance.
            if (required && !HasProperties(*instance, required, false)) continue;
            if (excluded && HasProperties(*instance, excluded, true)) continue;
            // Group 0 accepts everything, including instances without a model; any other group
            // rejects those.
            if (modelGroup != 0 &&
                !(instance->Model && uint8_t(instance->Model->GetModelGroup()) == modelGroup))
                continue;
            result->Add(instance);
        }
}

// Goes by the centre point in x and z, not by the bounds, so a large object reaching into the
// rectangle is left out if its centre lies outside. The edges count as inside, so a centre on the
// border of two adjoining rectangles is found in both.
void ProjectClass::GetInstancesInRect(uint8_t modelGroup, const PlanRectType& rect, IZvEnumerator*& list) {
    constexpr double Tolerance = 1e-6;
    auto* result = new ObjectInstanceListManagerClass(nullptr);
    list = result;
    IZvEnumerator* all = nullptr;
    GetInstanceList(modelGroup, 0, 0, all);
    IZvInstance* item = nullptr;
    for (all->First(item); item; all->Next(item)) {
        const ZvPointType c = item->GetCentre();
        if (c.x >= rect.lowX - Tolerance && c.x <= rect.highX + Tolerance && c.z >= rect.lowZ - Tolerance &&
            c.z <= rect.highZ + Tolerance)
            result->Add(item);
    }
    // Only the intermediate list is freed here; the result list is left for the caller to free.
    FreeEnumerator(all);
}

// Kind 0 deletes from all four arrays; 1 to 4 pick models, trees, flags or 3D trees, matching the
// order of the kinds table.
void ProjectClass::DeleteSelectedInstances(int32_t kind) {
    struct Kind {
        DBObjectArray* array;
        int32_t* count;
    };
    const Kind kinds[] = {{&ModelInstances, &SelectedModelCount},
                          {&TreeInstances, &SelectedTreeCount},
                          {&FlagInstances, &SelectedFlagCount},
                          {&Tree3DInstances, &SelectedTree3DCount}};
    for (int32_t k = 1; k <= 4; ++k) {
        if (kind != 0 && kind != k) continue;
        const Kind& of = kinds[k - 1];
        // Runs backwards because each deletion shortens the array: going forwards, removing index
        // 2 would move 3 into its place and skip it. With size 4 the body sees 3, 2 and 1, and
        // slot 0 is left alone.
        for (size_t i = of.array->size(); i-- > 1;) {
            auto* instance = ZvAs<ObjectInstanceClass>((*of.array)[i]);
            if (!instance || instance->SelectNumber != SelectionMark) continue;
            --SelectedCount;
            --*of.count;
            // The instance takes itself out of the array.
            delete instance;
        }
    }
    // After deleting one kind, only that kind's count has to be 0, since others may still be
    // selected. The range test comes first because it guards the table index.
    if (kind == 0)
        ZV_ASSERT(SelectedCount == 0 && SelectedModelCount == 0 && SelectedTreeCount == 0 &&
                      SelectedFlagCount == 0 && SelectedTree3DCount == 0,
                  "Selection counts out of step after deleting");
    else
        ZV_ASSERT(kind >= 1 && kind <= 4 && *kinds[kind - 1].count == 0,
                  "Selection count out of step after deleting");
}

// Sets each instance to the height of the terrain polygon beneath it. Instances marked KeepLevel,
// or with no polygon below them, keep their height. Road models, road trees and signs are not
// touched, as their height comes from the road.
void ProjectClass::DropInstancesToGround() {
    for (DBObjectArray* array : {&ModelInstances, &TreeInstances, &FlagInstances, &Tree3DInstances})
        for (size_t i = 1; i < array->size(); ++i) {
            auto* instance = ZvAs<ObjectInstanceClass>((*array)[i]);
            if (!instance || instance->KeepLevel) continue;
            const PolygonClass* ground =
                terrain ? TerrainPolygonAt(*terrain, instance->Position.x, instance->Position.z) : nullptr;
            if (!ground) continue;
            instance->Position.y = float(ground->HeightAt(instance->Position.x, instance->Position.z));
            instance->UpdateBounds();
        }
}

// With add, value is a change, otherwise it is the new height: a vertex at 5 with value 2 ends at
// 7 or at 2. Only selected vertices move.
void ProjectClass::RaiseTerrain(bool add, double value) {
    if (!terrain) return;
    {
        // The traffic step reads heights: it sees the ground before the edit or after it, planes included.
        TerrainClass::EditScope edit(*terrain);
        for (int32_t i = 1; i <= GridSizeX - 1; ++i)
            for (int32_t j = 1; j <= GridSizeZ - 1; ++j) {
                if (std::as_const(*terrain).Vertex(i, j).selection <= 0) continue;
                VertexType& vertex = terrain->Vertex(i, j);
                vertex.position.y = float(add ? vertex.position.y + value : value);
                // Must follow the height change, because it passes on the vertex's new position.
                if (groundPatchs) groundPatchs->UpdateEdgePointHeight(vertex.position);
            }
        if (groundPatchs) groundPatchs->RebuildPatches();
        terrain->RecalculateNormals();
        // Raised ground must not be culled by the spheres of its old heights.
        terrain->UpdateCullingBounds();
    }
    terrain->AssignPolygonTextures(TextureMainView, 0);
    // Comes last because it reads the heights that the edit has just set.
    DropInstancesToGround();
}

TextureClass* ProjectClass::FindTextureInCategory(int32_t category, const std::string& fileName) {
    // Folders are stripped on both sides, so a texture is found wherever it was loaded from, and
    // the first of two files with the same name wins.
    const std::string name = ExtractFileName(fileName);
    for (TextureClass* t : CategoryTextures(category))
        if (t && ExtractFileName(t->fileName) == name) return t;
    return nullptr;
}

TextureClass* ProjectClass::FindTextureByInterface(IZvTexture* texture, int32_t category) {
    // The conversion comes before the comparison because an interface base can have a different
    // address from the object itself.
    for (TextureClass* t : CategoryTextures(category))
        if (t && static_cast<IZvTexture*>(t) == texture) return t;
    return nullptr;
}

void ProjectClass::ResolveCockpitTextures() {
    auto resolve = [&](TextureClass*& texture, const char* fileName) {
        // A texture already chosen is kept; only a missing one or the placeholder is looked up. If
        // the category lacks the file, the result is null, even where the placeholder stood
        // before.
        if (!texture || texture == NoTextureIfMade())
            texture = FindTextureInCategory(CockpitTextureCategory, fileName);
    };
    resolve(planeCockpitTexture, "Heli001.bmp");
    resolve(carCockpitTexture, "Car001.bmp");
}

void ProjectClass::GetSunLightPosition(float position[4]) const {
    const auto* view = dynamic_cast<TZvOpenGL*>(TextureMainView);
    // Without an OpenGL main view the result is four zeros, so callers still get defined values.
    const GLPointClass p = view ? view->Lights()->Light(1)->Position : GLPointClass{0, 0, 0, 0};
    position[0] = p.x;
    position[1] = p.y;
    position[2] = p.z;
    position[3] = p.w;
}

void ProjectClass::LoadInstanceSounds() {
    for (DBObjectArray* array : {&ModelInstances, &RoadModelInstances, &movingObjects})
        for (size_t i = 1; i < array->size(); ++i) {
            auto* instance = ZvAs<ObjectInstanceClass>((*array)[i]);
            if (!instance || instance->SoundFile.empty()) continue;
            // HasSound is set only after a successful load, so an instance whose file fails to
            // load is neither marked nor played.
            if (!instance->LoadSound(instance->SoundFile, instance->SoundIn3D)) continue;
            instance->HasSound = true;
            instance->PlaySound();
        }
}

// Roads and models are only flagged here, by roadsRebuildPending and NeedsCompile; nothing is
// recompiled in this call for them.
void ProjectClass::InvalidateDisplayLists() {
    roadsRebuildPending = true;
    for (size_t i = 1; i < modelList.size(); ++i)
        if (auto* model = ZvAs<ThreeDeeStudioClass>(modelList[i])) model->NeedsCompile = true;
    if (intersections) intersections->InvalidateDisplayLists();
    if (terrain) terrain->InvalidateAllCells();
}

void ProjectClass::RefreshRoadObstructions() {
    // Waiting comes before the loop so that the step is idle when the first road's obstructions
    // change.
    WaitStepIdle();
    for (int32_t i = 1; i <= GetRoadCount(); ++i)
        GetRoad(i)->UpdateObstructionsForView();
}
