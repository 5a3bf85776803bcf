/*
 * Hands the static Class objects of the scene's types to DBObjectClass::RegisterClass, in one
 * function that keeps no state and makes no choices. Taking the address of a Class member makes
 * this unit refer to that symbol, and a linker takes an object file out of a static library only
 * when something refers to a symbol in it. A class left out here can therefore compile without
 * complaint and still be absent from the program's register.
 */
#include "alignment/curves/BezierControlpoint.h"
#include "alignment/curves/FlightPath.h"
#include "alignment/curves/PiecewiseHermiteCurve.h"
#include "alignment/sections/Section.h"
#include "alignment/sections/SectionList.h"
#include "alignment/curves/RoadVertex.h"
#include "alignment/curves/TurningPointTCT.h"
#include "alignment/curves/VerticalCurve.h"
#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/DBObjectArray.h"
#include "intersections/IntersectionContours.h"
#include "intersections/IntersectionDrivepath.h"
#include "intersections/IntersectionRoads.h"
#include "intersections/IntersectionTerminal.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/OneRoadIntersection.h"
#include "intersections/ObjectInstanceList.h"
#include "intersections/TrafficController.h"
#include "intersections/TrafficPhase.h"
#include "intersections/TrafficPhaseSignalSetting.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/SignInstance.h"
#include "models/instances/TreeInstance.h"
#include "models/store/ThreeDeeStudio.h"
#include "project/CrossSectionClass.h"
#include "project/ProjectClass.h"
#include "project/ScriptClass.h"
#include "scenery/SceneryCurves.h"
#include "scenery/SceneryObjects.h"
#include "scenery/PalmTree3D.h"
#include "scenery/Tree3DClass.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/PilotClass.h"
#include "roads/RightRoadClass.h"
#include "roads/RoadClass.h"
#include "scenery/MarkClass.h"
#include "scenery/SectionGroupClass.h"
#include "scenery/TreeClass.h"
#include "scenery/MD3Model.h"
#include "scenery/Q3Player.h"
#include "terrain/TerrainClass.h"
#include "terrain/StreetMapDM.h"
#include "terrain/StreetMapGSI.h"
#include "terrain/StreetmapLandUsage.h"
#include "terrain/StreetmapPicture.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainTexture.h"
#include "traffic/RoadObstructionClass.h"
#include "traffic/TrafficGeneratorClass.h"
#include "traffic/TrafficProfileClass.h"
#include "traffic/WaypointClass.h"
#include "view/opengl/Texture.h"

// Every scene class of the program, registered in one place so that static
// linking drops none. New scene classes are added here.
void RegisterSceneClasses() {
    // The single calls and the loops below do the same work; a loop only saves repeating the call.
    // The header supplies the declaration and the address supplies the link reference, so a new
    // class needs both an include and an entry.
    DBObjectClass::RegisterClass(&DBObjectArrayClass::Class);
    DBObjectClass::RegisterClass(&ProjectClass::Class);
    DBObjectClass::RegisterClass(&ThreeDeeStudioClass::Class);
    DBObjectClass::RegisterClass(&TextureClass::Class);
    // The braces are deduced as one std::initializer_list, so all the entries must be pointers of
    // the same type; a mixed list does not compile. Singular and plural names, such as
    // BezierControlpointClass and BezierControlpointsClass, are separate classes with an entry
    // each.
    for (ClassRef cls : {&TurningPointTCTClass::Class, &TurningPointTCClass::Class,
                         &TurningPointCClass::Class, &TurningPointCTClass::Class, &TurningPointTClass::Class,
                         &RoadVertexClass::Class, &VerticalCurveClass::Class, &VCTurningPointClass::Class,
                         &FlightPathClass::Class, &SectionClass::Class, &SectionListClass::Class,
                         &BezierControlpointClass::Class, &BezierControlpointsClass::Class,
                         &PiecewiseHermiteCurveClass::Class, &PiecewiseHermiteCurveKnotClass::Class})
        DBObjectClass::RegisterClass(cls);
    // RoadTreeInstanceClass has no include under its own name: its declaration arrives through
    // another of the headers above. Search for the declaration, not for a file name, when an entry
    // is moved or removed.
    for (ClassRef cls : {&ModelInstanceClass::Class, &SignInstanceClass::Class, &TreeInstanceClass::Class,
                         &RoadTreeInstanceClass::Class, &MarkClass::Class})
        DBObjectClass::RegisterClass(cls);
    DBObjectClass::RegisterClass(&SectionGroupClass::Class);
    DBObjectClass::RegisterClass(&TreeClass::Class);
    // TMD3Model and Q3Player lack the usual ending of the name but have the same static Class
    // member, which is what the call takes.
    DBObjectClass::RegisterClass(&TMD3Model::Class);
    DBObjectClass::RegisterClass(&Q3Player::Class);
    DBObjectClass::RegisterClass(&ObjectInstanceListManagerClass::Class);
    // Setting, phase and controller are named one by one, because a reference to the controller's
    // Class object is no reference to the other two.
    DBObjectClass::RegisterClass(&TrafficPhaseSignalSettingClass::Class);
    DBObjectClass::RegisterClass(&TrafficPhaseClass::Class);
    DBObjectClass::RegisterClass(&TrafficControllerClass::Class);
    DBObjectClass::RegisterClass(&TerrainClass::Class);
    DBObjectClass::RegisterClass(&TerrainTextureClass::Class);
    // DelaunayClass also comes in through a header named after something else, so dropping an
    // include that seems to serve a single class can break this line.
    DBObjectClass::RegisterClass(&DelaunayClass::Class);
    DBObjectClass::RegisterClass(&TerrainPatchsClass::Class);
    // The spelling changes between StreetMap and Streetmap within this list, and C++ tells the two
    // apart; take the name from the declaration.
    for (ClassRef cls : {&StreetMapGSIClass::Class, &StreetMapDMClass::Class, &StreetmapLandUsageClass::Class,
                         &StreetmapPictureClass::Class})
        DBObjectClass::RegisterClass(cls);
    for (ClassRef cls :
         {&RoadClass::Class, &RightRoadClass::Class, &TrafficGeneratorClass::Class,
          &RoadObstructionClass::Class, &TrafficProfileClass::Class, &TrafficProfileOptionClass::Class,
          &WaypointClass::Class})
        DBObjectClass::RegisterClass(cls);
    // The general contour class stands beside the ground, sidewalk, carriageway and median ones.
    // Each has a Class object of its own and so needs its own entry.
    for (ClassRef cls :
         {&IntersectionContourClass::Class, &IntersectionGroundContourClass::Class,
          &IntersectionSidewalkContourClass::Class, &IntersectionCarriagewayContourClass::Class,
          &IntersectionMedianContourClass::Class, &IntersectionContoursClass::Class,
          &IntersectionRoadsClass::Class, &IntersectionRoadClass::Class,
          &IntersectionRoadBoundaryClass::Class, &IntersectionClass::Class, &IntersectionTycoonClass::Class,
          &OneRoadIntersectionClass::Class, &IntersectionDrivePathsClass::Class,
          &IntersectionDrivepathClass::Class, &IntersectionEntrypointsClass::Class,
          &IntersectionEntrypointClass::Class, &IntersectionExitpointsClass::Class,
          &IntersectionExitpointClass::Class})
        DBObjectClass::RegisterClass(cls);
    // Tree3DInstanceclass ends in a small "class", unlike its neighbours, and has to stay spelled
    // as it is declared.
    for (ClassRef cls : {&RiverClass::Class,
                         &ShorelineClass::Class,
                         &BackdropClass::Class,
                         &FlightPath3DClass::Class,
                         &CrossSectionClass::Class,
                         &SkyClass::Class,
                         &SunClass::Class,
                         &MoonClass::Class,
                         &ParticleSystemClass::Class,
                         &Tree3DClass::Class,
                         &TrunkClass::Class,
                         &PalmTree3DClass::Class,
                         &Tree3DInstanceclass::Class,
                         &FlagInstanceClass::Class,
                         &RoadModelInstanceClass::Class,
                         &PowerLineClass::Class,
                         &VisibilityGroupClass::Class,
                         &CharacterInstanceClass::Class,
                         &PhotonTorpedoInstanceClass::Class,
                         &PlaneInstanceClass::Class,
                         &CarInstanceClass::Class,
                         &PilotClass::Class,
                         &ScriptClass::Class})
        DBObjectClass::RegisterClass(cls);
}
