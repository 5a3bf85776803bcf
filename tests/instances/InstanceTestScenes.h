#pragma once
// Scene snippets and small models for the placed-object tests.
#include <memory>
#include <string>

#include "foundation/objectmodel/Import.h"
#include "models/instances/ObjectInstance.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"

namespace instancetest {

// A project whose country's driving side the test chooses.
class SidedProject : public ProjectClass {
public:
    SidedProject() : ProjectClass(nullptr) {}
    bool DrivesOnRight() const override { return right; }
    bool right = false;
};

// Reads one object of a class given as its keys, in a file of the version given.
template <class T>
std::unique_ptr<T> ReadInstance(const std::string& body, const std::string& version = "2.01.00") {
    EnsureSceneClassesRegistered();
    const std::string cls = T::Class.Name;
    TMemoryStream stream("product = \"KavroRoad\"\nversion = \"" + version + "\"\nmodel = " + cls + "\n" +
                         body + "end " + cls + "\n");
    ImportClass reader(stream);
    auto top = reader.TakeTopObject();
    auto* object = ZvAs<T>(top.get());
    if (!object) return nullptr;
    top.release();
    return std::unique_ptr<T>(object);
}

// Gives one field to an object as the reader would.
// Whether the object took the key (an unknown key is left to the reader, which reports it).
inline bool Feed(DBObjectClass& object, const std::string& name, long double number,
                 const ImportIndexList& indices = {}) {
    ImportVariantClass value;
    value.SetNumber(number);
    return object.ImportField(name, indices, value);
}

// A model whose root node (box -1..1 x 0..2 x -1..1) turns about y through movement 1.
// Commands: 1 "Door" and 2 "Door" turn it forwards 10 degrees a second; 3 "Lift" raises
// it 1 m a second through movement 2. Keys: D "Door", R "* RESET *", L "Lift".
inline std::unique_ptr<ThreeDeeStudioClass> DoorModel() {
    auto model = std::make_unique<ThreeDeeStudioClass>(nullptr);
    model->Minimum = {-1, 0, -1, 0};
    model->Maximum = {1, 2, 1, 0};
    model->Hierarchy.resize(2);
    GroupHierarchyType& root = model->Hierarchy[1];
    root.Name = "Root";
    root.Minimum[0] = -1, root.Minimum[1] = 0, root.Minimum[2] = -1;
    root.Maximum[0] = 1, root.Maximum[1] = 2, root.Maximum[2] = 1;
    root.Movements.resize(3);
    root.Movements[1].ID = 1;
    root.Movements[1].Action = 0;
    root.Movements[1].Axis = 2;
    root.Movements[1].UnitAxis = {0, 1, 0, 0};
    root.Movements[2].ID = 2;
    root.Movements[2].Action = 1;
    root.Movements[2].Axis = 2;
    root.Movements[2].UnitAxis = {0, 1, 0, 0};
    model->Commands.resize(1);
    auto addCommand = [&](const std::string& name, int32_t movement) {
        CommandType& c = model->Commands.emplace_back();
        c.ID = static_cast<int32_t>(model->Commands.size()) - 1;
        c.Name = name;
        c.Actions.resize(2);
        CommandActionType& a = c.Actions[1];
        a.ID = 1;
        a.MovementID = movement;
        a.AmountType = 2; // forwards without end
        a.Amount = 1;
        a.Speed = movement == 1 ? 10 : 1;
    };
    addCommand("Door", 1);
    addCommand("Door", 1);
    addCommand("Lift", 2);
    model->KeyCommands['D' - 'A'] = "Door";
    model->KeyCommands['R' - 'A'] = "* RESET *";
    model->KeyCommands['L' - 'A'] = "Lift";
    return model;
}

} // namespace instancetest
