// Fuzz target: scene text of a project with roads, sections and perhaps ground, read, resolved,
// made into road models and swept into chunks as opening the scene would, then asked what the other
// subsystems ask of roads; the scene's intersections are made after the roads.
#include <cstdint>
#include <exception>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/VertexTree.h"
#include "fuzz/SceneInput.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/TrafficController.h"
#include "intersections/TrafficLightsPhaseInput.h"
#include "intersections/TrafficPhaseSignalSetting.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainClass.h"
#include "tests/support/ProgramStart.h"
#include "view/controls/ZvProgressState.h"

namespace {

// Long roads are refused only beyond 1,000 km; the fuzzer keeps to short ones to keep its pace.
constexpr double FuzzRoadLength = 20000;

// Every approach's lamps driven through a setting, its models turned and let go.
void ExerciseSignals(IntersectionDriveBaseClass& intersection) {
    // Approaches are numbered from 1 up to and including BoundaryCount().
    for (int32_t k = 1; k <= intersection.BoundaryCount(); ++k) {
        IntersectionRoadBoundaryClass& b = intersection.Boundary(k);
        auto setting = TrafficPhaseSignalSettingClass::CreateForBoundary(&intersection, &b);
        setting->SetCommand(SignalDirectionType::_sdRightTurn, SignalCommandType::_scGreenOn);
        for (SignalTimeType state :
             {SignalTimeType::_stGreen, SignalTimeType::_stYellow, SignalTimeType::_stRed})
            Quietly([&] { setting->ApplyLights(state, nullptr); });
        setting->ShowLeadin();
        setting->ShowGreenFlash(true, setting.get());
        Quietly([&] {
            auto copy = setting->Clone(&intersection, true, nullptr);
            copy->AfterLoad();
        });
        Quietly([&] { b.OrientSignalModels(); });
        // The models are released last, after the steps here that may light or turn them.
        b.ReleaseSignalModels();
    }
}

// A controller of two phases over the intersection's approaches, run through its states and edited.
void ExerciseController(IntersectionDriveBaseClass& intersection) {
    // Reset and Advance run once before this function has added a phase, then again after the
    // phases are added and edited.
    TrafficControllerClass controller(&intersection);
    Quietly([&] { controller.Reset(); });
    Quietly([&] { controller.Advance(2500); });
    TrafficPhaseClass* first = nullptr;
    TrafficPhaseClass* second = nullptr;
    Quietly([&] {
        first = controller.AddPhase();
        second = controller.AddPhase();
    });
    // Both pointers start as null and stay so if the lambda is left early, while the code below
    // dereferences them.
    if (!first || !second) return;
    // Deals the main greens out in turn: with four settings, the first phase gets 1 and 3, the
    // second 2 and 4. The count comes from the first phase, so the second must have at least as
    // many settings.
    for (int32_t j = 1; j <= first->SettingCount(); ++j)
        (j % 2 ? first : second)
            ->Setting(j)
            ->SetCommand(SignalDirectionType::_sdMainLight, SignalCommandType::_scGreenOn);
    Quietly([&] { first->RebuildDrivepaths(); });
    Quietly([&] { second->RebuildDrivepaths(); });
    Quietly([&] { first->AttachLightInputs(); });
    if (intersection.BoundaryCount() > 0)
        Quietly([&] {
            // The click at (61, 139) lies 39 left of and 39 below the anchor at (100, 100). The
            // setting and the anchor are given before the click so that it acts on them.
            TrafficLightsPhaseInputClass& input = intersection.Boundary(1).PhaseInput();
            input.SetSetting(first->Setting(1));
            input.SetAnchor(TPoint{100, 100});
            input.MouseDown(nullptr, TMouseButton::mbLeft, ssLeft, TPoint{61, 139});
        });
    controller.SetOffsetTime(17);
    Quietly([&] { controller.Reset(); });
    // The steps grow from 100 to 31000 and add up to 42600, all with the offset of 17 set before
    // the Reset.
    for (double dt : {100.0, 2500.0, 9000.0, 31000.0})
        Quietly([&] { controller.Advance(dt); });
    Quietly([&] {
        second->SetDrivepathsControlledByLights(false);
        second->SetDrivepathsControlledByLights(true);
    });
    Quietly([&] { controller.Clone(&intersection, true, nullptr)->AfterLoad(); });
    Quietly([&] { controller.Clone(&intersection, false, nullptr); });
    // The first phase is deleted only now because the steps above still use it. Nothing may use
    // `first` after this; the last Advance works with the phases that remain.
    IZvTrafficPhase* handle = first;
    Quietly([&] { controller.DeletePhase(handle); });
    Quietly([&] { controller.Advance(5000); });
}

// Takes the project through alignment, generation, road queries and intersection edits, then
// generates it a second time. CurrentProject points at it throughout.
void ExerciseRoads(ProjectClass& project) {
    CurrentProject = &project;
    Quietly([&] { project.AfterLoad(); });
    bool shortRoads = true;
    for (int32_t i = 1; i <= project.GetRoadCount(); ++i) {
        RoadClass* road = project.GetRoad(i);
        Quietly([&] { road->RecalculateAlignment(); });
        // One road over the limit clears the flag for the whole project, and so does a NaN length,
        // since the comparison is then false. Generation, chunks and intersection making are
        // skipped, but the queries below still run.
        shortRoads = shortRoads && road->Length <= FuzzRoadLength;
    }
    bool moved = false;
    if (shortRoads) Quietly([&] { project.GenerateRoads(nullptr, 7, moved); });
    if (shortRoads)
        for (int32_t i = 1; i <= project.GetRoadCount(); ++i)
            Quietly([&] { project.GetRoad(i)->BuildChunks(); });
    for (int32_t i = 1; i <= project.GetRoadCount(); ++i) {
        RoadClass* road = project.GetRoad(i);
        ChangesType changes;
        Quietly([&] { road->BuildChanges(changes); });
        // Two of the fractions fall outside the road: at a length of 200, the distances run from
        // -20 to 240.
        for (double f : {-0.1, 0.0, 0.37, 0.5, 1.0, 1.2}) {
            const double d = f * road->Length;
            Quietly([&] {
                const TPoint2D p = road->PlanPointAtDistance(d);
                road->IsPointOnRoad(TPoint2D{p.x + f, p.y - f});
            });
            Quietly([&] { road->GetLaneOffset(0, 1.5, d); });
            Quietly([&] { road->GetLaneOffset(1, 2, d); });
            Quietly([&] { road->GetRoadsideHeight(f < 0.5, d); });
        }
        // Every seventh model is enough of a sample: a road of 20 models is asked at 1, 8 and 15.
        for (int32_t s = 1; s <= road->ModelCount(); s += 7) {
            ZvPointType a, b, c, e;
            Quietly([&] { road->GetCarriagewayEdgePoints(s, a, b, c, e); });
            int32_t x, y;
            Quietly([&] {
                if (road->models[size_t(s)].flags & _rmTransition) road->GetTransitionSpan(s, x, y);
            });
        }
        Quietly([&] { road->Clone(&project, true, nullptr); });
    }
    if (shortRoads) Quietly([&] { project.MakeIntersections(nullptr); });
    for (int32_t i = 1; i <= project.GetIntersectionCount(); ++i) {
        IntersectionBaseClass* intersection = project.GetIntersection(i);
        Quietly([&] { intersection->Clone(project.intersections.get(), true, nullptr); });
        Quietly([&] { intersection->Clone(project.intersections.get(), false, nullptr); });
        Quietly([&] {
            intersection->ContainsCrossingPoint(TPoint2D{intersection->Centre.x, intersection->Centre.z});
        });
        Quietly([&] { intersection->HasGroundHeights(); });
        if (auto* drive = ZvAs<IntersectionDriveBaseClass>(intersection)) ExerciseSignals(*drive);
        Quietly([&] {
            IntersectionMedianContourClass::CreateCombined(nullptr, 0, *intersection->MedianContours);
        });
        Quietly([&] {
            // Switched on and off again, so that the intersection is not left ignored when it is
            // made anew.
            intersection->SetIgnored(true);
            intersection->SetIgnored(false);
            if (shortRoads) intersection->Make(nullptr, i, project.GetIntersectionCount());
        });
        // The controller is exercised after the new Make, so it works on the approaches as that
        // left them.
        if (auto* drive = ZvAs<IntersectionDriveBaseClass>(intersection)) {
            ExerciseController(*drive);
            Quietly([&] { drive->AfterLoad(); });
            Quietly([&] { drive->LinkLanes(); });
            Quietly([&] { drive->BuildRelations(); });
            Quietly([&] { drive->UnlinkLanes(); });
        }
    }
    // Found again where the roads cross, the file's ones recycled; then all signalled and stepped.
    if (shortRoads) {
        Quietly([&] {
            TZvProgressRecorder progress;
            project.Generate(_gfModels | _gfGround | _gfDisplay, &progress);
        });
        // Generate may have changed the intersections, so the count and the objects are fetched
        // again and no earlier pointer is reused.
        for (int32_t i = 1; i <= project.GetIntersectionCount(); ++i)
            Quietly([&] {
                project.intersections->Intersection(i)->SetTypeOfTrafficControl(
                    IntersectionTrafficControlType::_itcSignals);
            });
        // Signals are reset only after the intersections have been switched to signal control, and
        // the controllers advance after that.
        Quietly([&] { project.ResetSignals(); });
        Quietly([&] { project.AdvanceSignalControllers(2500); });
    }
    // Cleared before returning so that the global does not outlast the project it points at.
    CurrentProject = nullptr;
}

} // namespace

// Gives the vertex tree and the grid globals a fresh state before reading, so that one input does
// not inherit them from the last. Only a top object that is a ProjectClass is exercised.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartProgramOffscreen();
    HelperUnitStartUp();
    ReplaceGlobalVertexTree();
    GridSizeX = GridSizeZ = 0;
    gridDeltaX = gridDeltaZ = 0;
    FuzzSceneInput(data, size, [](DBObjectClass& top) {
        if (auto* project = ZvAs<ProjectClass>(&top)) ExerciseRoads(*project);
    });
    return 0;
}
