#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ObjectList.h"

class CarInstanceClass;
class ThreeDeeStudioClass;
class TrafficProfileClass;

// A model's named value (its plug-in data entries, searched in order); false when it has none.
bool GetModelNamedValue(ThreeDeeStudioClass* model, const std::string& name, std::string& value);

// What a profile's draw gives a car: the option taken (nullptr for none) and the geometry its models
// name.
struct VehicleChoiceType {
    class TrafficProfileOptionClass* option = nullptr;
    ThreeDeeStudioClass* model = nullptr;
    ThreeDeeStudioClass* trailer = nullptr;
    float wheelBase = 0;
    bool motorcycle = false;
    float trailerWheelBase = 0;
    float trailerPivot = 0;
};

// One vehicle of a profile's mix: a model, an optional trailer and a weight.
class TrafficProfileOptionClass : public DBObjectClass {
    ZV_DECLARE_CLASS(TrafficProfileOptionClass)
public:
    // The owner must be a traffic profile.
    explicit TrafficProfileOptionClass(TObject* owner);

    int32_t weight = 0;
    // Not owned; resolved from the numbers (1-based places of the project's models) after loading.
    ThreeDeeStudioClass* model = nullptr;
    ThreeDeeStudioClass* trailer = nullptr;
    int32_t modelNumber = 0;
    // 0: no trailer.
    int32_t trailerNumber = 0;
    // Where the numbers were read.
    ImportPlace modelPlace, trailerPlace;

    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    // The model and trailer at their numbers among the current project's models; a number that names
    // none is a range error that says where it was read.
    void AfterLoad() override;
};

// A named vehicle mix that traffic generators draw their cars from.
class TrafficProfileClass : public DBObjectClass {
    ZV_DECLARE_CLASS(TrafficProfileClass)
public:
    // Named "Traffic Profile <n>" with the first n no profile of the current project has.
    explicit TrafficProfileClass(TObject* owner);
    // A profile of one option.
    static std::unique_ptr<TrafficProfileClass> CreateWithVehicle(TObject* owner, int32_t modelNumber,
                                                                  int32_t trailerNumber, int32_t weight,
                                                                  ThreeDeeStudioClass* trailer,
                                                                  ThreeDeeStudioClass* model);

    std::string name;

    TrafficProfileOptionClass* AddOption(ThreeDeeStudioClass* model, ThreeDeeStudioClass* trailer,
                                         int32_t weight);
    int32_t GetOptionCount() const { return options_.Count(); }
    // Option i, 1-based; any other index is a range error.
    TrafficProfileOptionClass* GetOption(int32_t i) const;
    int32_t GetTotalWeight() const;
    // The option that a draw r in [0, total weight) falls on, and the geometry of its models.
    VehicleChoiceType ChooseVehicle(int32_t r) const;
    // A new car of the current project with a vehicle drawn from the mix (no model when the mix
    // has no weight).
    std::unique_ptr<CarInstanceClass> CreateVehicle() const;

    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    void Export(ExportClass&) override {}
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;

private:
    ObjectListClass options_{true};
};

class TrafficProfileListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(TrafficProfileListClass)
public:
    explicit TrafficProfileListClass(bool ownsObjects);
    TrafficProfileClass* Items(int32_t i) const;
};
