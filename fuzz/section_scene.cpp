// Fuzz target: scene text of a road cross-section or a section list, read and
// then asked what roads and lanes ask of it after loading.
#include <cstdint>
#include <exception>
#include <string>

#include "alignment/sections/Section.h"
#include "alignment/sections/SectionList.h"
#include "fuzz/SceneInput.h"
#include "project/ProjectClass.h"

namespace {

void ExerciseSection(SectionClass& s, ProjectClass& project) {
    s.SetOwner(&project);
    Quietly([&] { s.AfterLoad(); });
    double a, b, c, d;
    Quietly([&] { s.GetCarriagewayEdges(a, b, c, d); });
    s.GetCarriagewayEdgeHeights(a, b, c, d);
    s.CarriagewayOuterEdge(true);
    s.CarriagewayOuterEdge(false);
    s.TunnelHeight();
    SectionDetailType detail;
    Quietly([&] { s.FitLeftLaneDetails(detail); });
    Quietly([&] { s.FitRightLaneDetails(detail); });
    s.GetLeftDetails(detail);
    for (double lane : {0.0, 1.0, 1.5, 3.25, 12.0})
        LaneCentreOffset(detail, lane);
    for (double offset : {-20.0, -3.5, 0.0, 1.0, 7.25, 50.0}) {
        s.ProfileHeightAt(offset);
        Quietly([&] { s.HeightProfileAt(nullptr, offset); });
    }
    Quietly([&] { s.InitHeightProfile(); });
    Quietly([&] { s.BuildAutoHeightProfile(); });
    s.SetOwner(nullptr);
}

// Odd-length inputs are read into a right-driving project, so both mirrorings are reached.
class SectionFuzzProject : public ProjectClass {
public:
    explicit SectionFuzzProject(bool right) : ProjectClass(nullptr), right_(right) { CurrentProject = this; }
    bool DrivesOnRight() const override { return right_; }

private:
    bool right_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SectionFuzzProject project(size % 2 == 1);
    FuzzSceneInput(data, size, [&](DBObjectClass& top) {
        if (auto* section = ZvAs<SectionClass>(&top)) ExerciseSection(*section, project);
        if (auto* list = ZvAs<SectionListClass>(&top))
            for (size_t i = 1; i < list->sections.size(); ++i)
                if (list->sections[i]) ExerciseSection(*list->sections[i], project);
    });
    return 0;
}
