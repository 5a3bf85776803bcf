/*
 * Builds small road projects as scene text and reads them back through the importer, so a
 * benchmark needs no scene file on disk. Each scene writer puts out a header, a terrain where
 * there is one, the section list and then the roads, with Section and Ground supplying their
 * blocks. Indices in the text count from 1, while the C++ loops and arrays behind them mostly
 * count from 0. ReadSceneText starts the program, imports the text, points CurrentProject at the
 * result and computes the alignment of each road. The caller owns the project; CurrentProject is
 * only a bare pointer to it.
 */
#pragma once
// Scenes of the road benchmarks: a winding 10 km road with section transitions, over no ground or a
// 401 x 401 grid; a network of roads; a straight road over three kinds of ground. The tests open the
// network too.
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "tests/support/ProgramStart.h"

namespace bench_roads {

// The lanes argument counts one side, so the road is 2 * lanes wide in lanes. This stream keeps
// the default six significant digits: the 17 that the scenes set do not reach it, since its text
// arrives there as a finished string.
inline std::string Section(int place, int lanes, double laneWidth, double banking = 35, double cutting = 50) {
    const double w = lanes * laneWidth;
    std::ostringstream s;
    s << "  sectionList[" << place << "] = SectionClass\n    name = \"s" << place
      << "\"\n    points.size = 5\n";
    // Points run from left to right, symmetrical about the centre line, with a 3 m verge rising
    // 0.2 m beyond each road edge. Two lanes of 3.25 m give w = 6.5 and x = -9.5, -6.5, 0, 6.5,
    // 9.5.
    const double xs[] = {-w - 3, -w, 0, w, w + 3}, ys[] = {0.2, 0, 0, 0, 0.2};
    for (int i = 0; i < 5; ++i)
        s << "    points.point[" << i + 1 << "][1] = " << xs[i] << "\n    points.point[" << i + 1
          << "][2] = " << ys[i] << "\n";
    s << "    points.isRoad[2] = 1\n    points.numberOfLanes[2] = " << lanes
      << "\n    points.isRoad[3] = 1\n    points.numberOfLanes[3] = " << lanes << "\n";
    for (const char* side : {"leftDetails", "rightDetails"}) {
        // Lane widths take the even places and the odd places between and around them get none
        // here. Two lanes give size 5, with widths at 2 and 4.
        s << "    " << side << ".lanes = " << lanes << "\n    " << side << ".size = " << 2 * lanes + 1
          << "\n";
        for (int k = 1; k <= lanes; ++k)
            s << "    " << side << ".itemWidth[" << 2 * k << "] = " << laneWidth << "\n";
    }
    s << "    bankingAngle = " << banking << "\n    cuttingAngle = " << cutting << "\n  end SectionClass\n";
    return s.str();
}

// A 401 x 401 ground, 30 m between its vertices, gently rolling around 95 m.
inline std::string Ground() {
    std::ostringstream s;
    // 401 vertices make 400 steps of 30 m, so the ground measures 12 km a side, room enough for
    // the road in Scene, which stays below 9450 in x and 7100 in z.
    s << "  terrain = TerrainClass\n    gridDeltaX = 30\n    gridDeltaZ = 30\n    GridSizeX = 401\n"
         "    GridSizeZ = 401\n";
    for (int i = 1; i <= 401; ++i) {
        s << "    vertexGrid.point[" << i << "] = <";
        for (int j = 1; j <= 401; ++j)
            s << std::lround(10 * (95 + 6 * std::sin(i * 0.05) + 4 * std::cos(j * 0.07)))
              << (j < 401 ? ", " : ">\n");
    }
    s << "  end TerrainClass\n";
    return s.str();
}

// A winding road of five clothoid bends from (1000, 6000) eastward, about 10 km long; transitions from
// one section to the other every kilometre.
inline std::string Scene(bool ground) {
    std::ostringstream s;
    s.precision(17);
    s << "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n";
    if (ground) s << Ground();
    s << "  sectionList.size = 2\n" << Section(1, 2, 3.25) << Section(2, 3, 3.5) << "  road.size = 1\n";
    s << "  road = RoadClass\n    name = \"bench\"\n    turningPoint.size = 7\n";
    // The first and last points are the road's ends, which leaves five bends between them. The
    // straight legs add up to about 11.6 km; the bends cut the corners and bring the road down
    // towards 10 km.
    const double xs[] = {1000, 2500, 3800, 5300, 6700, 8100, 9450};
    const double zs[] = {6000, 7000, 5600, 7100, 5500, 6900, 6000};
    for (int i = 0; i < 7; ++i)
        s << "    turningPoint[" << i + 1 << "] = TurningPointTCTClass\n      p_number = " << i + 1
          << "\n      p_point[1] = " << xs[i] << "\n      p_point[2] = " << zs[i]
          << "\n      p_R0 = 600\n      p_Lr = 150\n    end TurningPointTCTClass\n";
    // Two profile points make one even climb of 10 m over 10 km. Each carries its own index and
    // the total, which must agree with the number of points written.
    s << "    verticalCurve = VerticalCurveClass\n      name = \"v\"\n"
         "      point = VCTurningPointClass\n        point.x = 0\n        point.y = 100\n        index = 1\n"
         "        totalNumber = 2\n      end VCTurningPointClass\n"
         "      point = VCTurningPointClass\n        point.x = 10000\n        point.y = 110\n        index = "
         "2\n"
         "        totalNumber = 2\n      end VCTurningPointClass\n    end VerticalCurveClass\n";
    s << "    thing.size = 21\n    thing.what[1] = 2\n    thing.sectionIndex[1] = 1\n";
    // Each kilometre adds a pair to the first entry, hence 1 + 2 * 10 = 21. The even entry lies
    // 300 m before the mark with section index 0, the odd one on the mark with the new section.
    // For k = 1 these are entry 2 at 700 with shape 30 and entry 3 at 1000 with section 2; for k =
    // 2, entry 4 at 1700 with shape 0 and entry 5 at 2000 with section 1. Changing the count of
    // kilometres means changing thing.size too.
    for (int k = 1; k <= 10; ++k) {
        const int t = 2 * k, n = 2 * k + 1;
        s << "    thing.what[" << t << "] = 2\n    thing.position[" << t << "] = " << k * 1000 - 300
          << "\n    thing.sectionIndex[" << t << "] = 0\n    thing.mergeInitialShape[" << t
          << "] = " << (k % 2) * 30 << "\n    thing.what[" << n << "] = 2\n    thing.position[" << n
          << "] = " << k * 1000 << "\n    thing.sectionIndex[" << n << "] = " << 1 + k % 2 << "\n";
    }
    s << "  end RoadClass\nend ProjectClass\n";
    return s.str();
}

// count roads with two bends each, laid out on a grid of 1.5 km squares, one section along them;
// with ground, a 401 x 401 grid 30 m apart under them.
inline std::string NetworkScene(int count, bool ground) {
    std::ostringstream s;
    s.precision(17);
    s << "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n";
    if (ground) s << Ground();
    s << "  sectionList.size = 1\n" << Section(1, 2, 3.5) << "  road.size = " << count << "\n";
    // The side is rounded up so that every road finds a square: 10 roads give 4 columns, two full
    // rows and two roads in the third. A count of 0 gives side 0, but then the loop that divides
    // by it never runs.
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int r = 0; r < count; ++r) {
        // r / side is a whole-number division and yields the row. With 4 columns, r = 9 is column
        // 1, row 2, so the road starts at (2000, 3500). A road takes 1200 m of its 1500 m square,
        // so neighbours do not meet. Seven columns end at x = 10700, within the 12 km of Ground;
        // an eighth would reach 12200.
        const double x0 = 500 + 1500.0 * (r % side), z0 = 500 + 1500.0 * (r / side);
        const double xs[] = {x0, x0 + 400, x0 + 800, x0 + 1200}, zs[] = {z0, z0 + 300, z0 - 100, z0 + 200};
        s << "  road = RoadClass\n    name = \"r" << r + 1 << "\"\n    turningPoint.size = 4\n";
        for (int i = 0; i < 4; ++i)
            s << "    turningPoint[" << i + 1 << "] = TurningPointTCTClass\n      p_number = " << i + 1
              << "\n      p_point[1] = " << xs[i] << "\n      p_point[2] = " << zs[i]
              << "\n      p_R0 = 300\n      p_Lr = 80\n    end TurningPointTCTClass\n";
        // The profile runs to 2000 m, past the 1566 m or so that the three legs add up to, so the
        // road ends before its profile does.
        s << "    verticalCurve = VerticalCurveClass\n      name = \"v\"\n"
             "      point = VCTurningPointClass\n        point.x = 0\n        point.y = 100\n        index = "
             "1\n"
             "        totalNumber = 2\n      end VCTurningPointClass\n"
             "      point = VCTurningPointClass\n        point.x = 2000\n        point.y = 104\n"
             "        index = 2\n        totalNumber = 2\n      end VCTurningPointClass\n"
             "    end VerticalCurveClass\n    thing.size = 1\n    thing.what[1] = 2\n"
             "    thing.sectionIndex[1] = 1\n  end RoadClass\n";
    }
    s << "end ProjectClass\n";
    return s.str();
}

// A straight 1 km road along x at 100 m, two lanes a side with slopes, over a 201 x 201 ground 10 m
// between vertices: flat at the road's height (0), sloped across the road (1) or hilly (2).
inline std::string StraightRoadScene(int ground, double slopes) {
    std::ostringstream s;
    s.precision(17);
    s << "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n";
    s << "  terrain = TerrainClass\n    gridDeltaX = 10\n    gridDeltaZ = 10\n    GridSizeX = 201\n"
         "    GridSizeZ = 201\n";
    for (int i = 1; i <= 201; ++i) {
        s << "    vertexGrid.point[" << i << "] = <";
        for (int j = 1; j <= 201; ++j) {
            // The row index i runs along x and j along z, both from 0 to 2000 m. The road lies at
            // z = 1000, where kind 1 is exactly at 100 m; it stands at 90 m for z = 900 and at 110
            // m for z = 1100. Kind 2, which any other value also selects, stays within 7 m of the
            // road's height.
            const double x = (i - 1) * 10.0, z = (j - 1) * 10.0;
            const double h = ground == 0 ? 100
                             : ground == 1
                                 ? 100 + 0.1 * (z - 1000)
                                 : 100 + 5 * std::sin(x / 37) * std::cos(z / 53) + 2 * std::sin((x + z) / 19);
            s << std::lround(10 * h) << (j < 201 ? ", " : ">\n");
        }
    }
    s << "  end TerrainClass\n  sectionList.size = 1\n"
      << Section(1, 2, 3.25, slopes, slopes) << "  road.size = 1\n";
    s << "  road = RoadClass\n    name = \"straight\"\n    turningPoint.size = 2\n";
    // The road runs from x = 500 to 1500, which leaves 500 m of ground beyond each end.
    for (int i = 0; i < 2; ++i)
        s << "    turningPoint[" << i + 1 << "] = TurningPointTCTClass\n      p_number = " << i + 1
          << "\n      p_point[1] = " << 500 + 1000 * i << "\n      p_point[2] = 1000\n      p_R0 = 200\n"
          << "      p_Lr = 50\n    end TurningPointTCTClass\n";
    s << "    verticalCurve = VerticalCurveClass\n      name = \"v\"\n";
    for (int k = 1; k <= 2; ++k)
        s << "      point = VCTurningPointClass\n        point.x = " << (k - 1) * 1000
          << "\n        point.y = 100\n        index = " << k
          << "\n        totalNumber = 2\n      end VCTurningPointClass\n";
    s << "    end VerticalCurveClass\n    thing.size = 1\n    thing.what[1] = 2\n    thing.sectionIndex[1] = "
         "1\n"
         "  end RoadClass\nend ProjectClass\n";
    return s.str();
}

// Reads scene text into the current project, the alignments computed; builds nothing.
inline std::unique_ptr<ProjectClass> ReadSceneText(const std::string& text) {
    // Start-up and class registration come before the reader meets the first class name in the
    // text.
    StartProgramOffscreen();
    HelperUnitStartUp();
    EnsureSceneClassesRegistered();
    TMemoryStream stream(text);
    ImportClass reader(stream);
    std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
    // The pointer is released and wrapped again because a unique_ptr does not convert to one of a
    // derived class. The cast checks nothing, so the text must have a ProjectClass at its top.
    std::unique_ptr<ProjectClass> project(static_cast<ProjectClass*>(top.release()));
    // Set before AfterLoad and the alignments, so that both run with the global pointing at this
    // project.
    CurrentProject = project.get();
    project->AfterLoad();
    for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
        project->GetRoad(i)->RecalculateAlignment();
    return project;
}

inline std::unique_ptr<ProjectClass> ReadScene(bool ground) {
    return ReadSceneText(Scene(ground));
}

} // namespace bench_roads
