/*
 * Keeps a presentation script as a 1-based list of action records, fills it from a scene file and
 * copies it. A load passes through ImportField key by key, where the size has to come before the
 * records. AfterLoad then turns stored curve numbers into object links and the three variant codes
 * into a single one.
 */
#include "project/ScriptClass.h"

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/ZvAssert.h"
#include "models/instances/ObjectInstance.h"
#include "project/ProjectClass.h"

ZV_DEFINE_CLASS(ScriptClass, DBObjectClass)

ScriptClass::ScriptClass(TObject* owner) : DBObjectClass(owner) {
    name = "Script 1";
    // Without a current project there is no script list to compare with, and the name stays
    // "Script 1".
    if (CurrentProject) MakeNameUnique();
}

ScriptClass::~ScriptClass() = default;

void* ScriptClass::GetInterface(const TGUID& iid) {
    // The cast selects the IZvScript base, whose address can differ from that of the object; a
    // void pointer cannot be adjusted later.
    if (iid == IZvScript::IID) return static_cast<IZvScript*>(this);
    return DBObjectClass::GetInterface(iid);
}

ScriptRecord& ScriptClass::Action(int32_t i) {
    // With three actions the list has four places, and 1 to 3 pass.
    ZV_ASSERT(i >= 1 && i <= GetActionCount(), "Script action index out of range");
    return actionList[size_t(i)];
}

std::unique_ptr<DBObjectClass> ScriptClass::Clone(TObject* newOwner, bool referencesAsIndices, ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* c = ZvAs<ScriptClass>(copy.get())) {
        c->name = name;
        c->actionList = actionList;
    }
    return copy;
}

namespace script_keys {

// Codes and groups are bytes in the file format; anything wider is a damaged file.
uint8_t ByteValue(ImportVariantClass& value) {
    const int32_t v = value.AsInteger();
    // Tested before the cast, which would turn 256 into 0.
    if (v < 0 || v > 255) throw ERangeError();
    return uint8_t(v);
}

} // namespace script_keys

bool ScriptClass::ImportField(const std::string& key, const ImportIndexList& indices, ImportVariantClass& value) {
    static const std::string prefix = "actionList.";
    if (key == "name") {
        name = value.AsString();
        return true;
    }
    if (key == "end") return true;
    if (key.rfind(prefix, 0) != 0) return DBObjectClass::ImportField(key, indices, value);
    const std::string field = key.substr(prefix.size());
    if (field == "size") {
        const int32_t n = value.AsInteger();
        if (n < 0 || n > MaxActions) throw ERangeError();
        // A size of 3 gives four blank records, place 0 included, and drops what was there before.
        actionList.assign(size_t(n) + 1, ScriptRecord{});
        return true;
    }
    static const char* const fields[] = {"time",     "group",  "action",  "boolArg",
                                         "intArg",   "floatArg", "strArg", "dateTimeArg"};
    if (std::find(std::begin(fields), std::end(fields), field) == std::end(fields))
        return DBObjectClass::ImportField(key, indices, value);
    // Until the size has been read only place 0 exists, so even index 1 raises the error.
    if (indices.empty() || indices[0] < 1 || size_t(indices[0]) >= actionList.size()) throw ERangeError();
    ScriptRecord& a = actionList[size_t(indices[0])];
    if (field == "time") {
        a.time = value.AsDouble();
    } else if (field == "group") {
        a.group = script_keys::ByteValue(value);
    } else if (field == "action") {
        a.action = script_keys::ByteValue(value);
    } else if (field == "boolArg") {
        a.boolArg = value.AsBoolean();
    } else if (field == "intArg") {
        a.intArg = value.AsInteger();
    } else if (field == "floatArg") {
        a.floatArg = value.AsDouble();
    } else if (field == "strArg") {
        a.strArg = value.AsString();
    } else {
        a.dateTimeArg = value.AsDouble();
    }
    return true;
}

void ScriptClass::AfterLoad() {
    DBObjectClass::AfterLoad();
    auto* project = ZvAs<ProjectClass>(Owner());
    // A script owned by something other than a project resolves its numbers in the current one;
    // with neither, the records stay as read.
    if (!project) project = CurrentProject;
    if (!project) return;
    for (size_t i = 1; i < actionList.size(); ++i) {
        ScriptRecord& a = actionList[i];
        switch (a.action) {
        case _saDriveRoad:
            if (a.intArg >= 1) a.object = project->GetCurve(akRoad, a.intArg);
            break;
        case _saFly3DFlightPath:
            if (a.intArg >= 1) a.object = project->GetCurve(akFlightPath3D, a.intArg);
            break;
        case _saShorelineHeight:
        case _saShorelineRate:
            if (a.intArg >= 1) a.object = project->GetCurve(akShoreline, a.intArg);
            break;
        case _saCameraPosition:
            // A stored name takes precedence over the number.
            if (a.strArg.empty() && a.intArg >= 1 && a.intArg <= project->GetCameraPositionCount())
                a.strArg = project->cameraPositions[size_t(a.intArg)].name;
            break;
        case _saVariantFirst:
        case _saVariantSecond:
        case _saVariantThird:
            // Taken before the code is overwritten: 31, 32 and 33 give variants 0, 1 and 2.
            a.intArg = a.action - _saVariantFirst;
            a.action = _saVisibilityVariant;
            break;
        default:
            break;
        }
    }
}

void ScriptClass::ClearDone() {
    for (size_t i = 1; i < actionList.size(); ++i)
        actionList[i].done = false;
}

// Each renaming restarts the scan, since the new name may equal one already passed: with "Script
// 1" and "Script 2" taken, n runs 1, 2, 3. Skipping this lets a script already in the list keep
// its name.
void ScriptClass::MakeNameUnique() {
    if (!CurrentProject) return;
    const DBObjectArray& scripts = CurrentProject->scriptList;
    int32_t n = 1;
    bool renamed = true;
    while (renamed) {
        renamed = false;
        for (size_t i = 1; i < scripts.size(); ++i) {
            auto* other = ZvAs<ScriptClass>(scripts[i]);
            if (other && other != this && other->name == name) {
                ++n;
                name = "Script " + std::to_string(n);
                renamed = true;
                break;
            }
        }
    }
}
