#pragma once
// The project into which the stored-model fuzz target loads its roads: sections of two and three
// lanes a side and a ramp section; a parent road with a curve, a bridge and a transition, and its
// off-ramp.
inline const char* const StoredModelSceneText = R"(project = ProjectClass
  sectionList.size = 3
  sectionList[1] = SectionClass
    name = "two"
    points.size = 3
    points.point[1][1] = -6
    points.point[1][2] = 0
    points.isRoad[1] = 1
    points.numberOfLanes[1] = 2
    points.point[2][1] = 0
    points.point[2][2] = 0
    points.isRoad[2] = 1
    points.numberOfLanes[2] = 2
    points.point[3][1] = 6
    points.point[3][2] = 0
    leftDetails.lanes = 2
    leftDetails.width = 6.0
    leftDetails.size = 5
    leftDetails.itemWidth[2] = 3.0
    leftDetails.itemWidth[4] = 3.0
    rightDetails.lanes = 2
    rightDetails.width = 6.0
    rightDetails.size = 5
    rightDetails.itemWidth[2] = 3.0
    rightDetails.itemWidth[4] = 3.0
  end SectionClass
  sectionList[2] = SectionClass
    name = "three"
    points.size = 3
    points.point[1][1] = -9
    points.point[1][2] = 0
    points.isRoad[1] = 1
    points.numberOfLanes[1] = 3
    points.point[2][1] = 0
    points.point[2][2] = 0
    points.isRoad[2] = 1
    points.numberOfLanes[2] = 3
    points.point[3][1] = 9
    points.point[3][2] = 0
    leftDetails.lanes = 3
    leftDetails.width = 9.0
    leftDetails.size = 7
    leftDetails.itemWidth[2] = 3.0
    leftDetails.itemWidth[4] = 3.0
    leftDetails.itemWidth[6] = 3.0
    rightDetails.lanes = 3
    rightDetails.width = 9.0
    rightDetails.size = 7
    rightDetails.itemWidth[2] = 3.0
    rightDetails.itemWidth[4] = 3.0
    rightDetails.itemWidth[6] = 3.0
  end SectionClass
  sectionList[3] = SectionClass
    name = "ramp"
    points.size = 3
    points.point[1][1] = -3.5
    points.point[1][2] = 0.3
    points.isRoad[1] = 1
    points.numberOfLanes[1] = 1
    points.point[2][1] = 0
    points.point[2][2] = 0.3
    points.isRoad[2] = 1
    points.numberOfLanes[2] = 1
    points.point[3][1] = 3.5
    points.point[3][2] = 0.3
    leftDetails.lanes = 1
    leftDetails.width = 3.5
    leftDetails.size = 3
    leftDetails.itemWidth[2] = 3.5
    rightDetails.lanes = 1
    rightDetails.width = 3.5
    rightDetails.size = 3
    rightDetails.itemWidth[2] = 3.5
  end SectionClass
  road.size = 2
  road = RoadClass
    name = "parent"
    turningPoint.size = 3
    turningPoint[1] = TurningPointTCTClass
      p_number = 1
      p_point[1] = 41250
      p_point[2] = -27830
      p_R0 = 200
      p_Lr = 50
    end TurningPointTCTClass
    turningPoint[2] = TurningPointTCTClass
      p_number = 2
      p_point[1] = 41400
      p_point[2] = -27830
      p_R0 = 150
      p_Lr = 40
    end TurningPointTCTClass
    turningPoint[3] = TurningPointTCTClass
      p_number = 3
      p_point[1] = 41520
      p_point[2] = -27720
      p_R0 = 200
      p_Lr = 50
    end TurningPointTCTClass
    verticalCurve = VerticalCurveClass
      name = "v"
      point = VCTurningPointClass
        point.x = 0.0
        point.y = 100.0
        index = 1
        totalNumber = 2
      end VCTurningPointClass
      point = VCTurningPointClass
        point.x = 1000.0
        point.y = 120.0
        index = 2
        totalNumber = 2
      end VCTurningPointClass
    end VerticalCurveClass
    thing.size = 4
    thing.what[1] = 2
    thing.position[1] = 0
    thing.length[1] = 0
    thing.sectionIndex[1] = 1
    thing.what[2] = 0
    thing.position[2] = 30
    thing.length[2] = 25
    thing.sectionIndex[2] = 1
    thing.what[3] = 2
    thing.position[3] = 90
    thing.length[3] = 0
    thing.sectionIndex[3] = 0
    thing.what[4] = 2
    thing.position[4] = 140
    thing.length[4] = 0
    thing.sectionIndex[4] = 2
  end RoadClass
  road = RoadClass
    name = "ramp"
    turningPoint.size = 2
    turningPoint[1] = TurningPointTCTClass
      p_number = 1
      p_point[1] = 41522
      p_point[2] = -27722
      p_R0 = 200
      p_Lr = 50
    end TurningPointTCTClass
    turningPoint[2] = TurningPointTCTClass
      p_number = 2
      p_point[1] = 41560
      p_point[2] = -27680
      p_R0 = 200
      p_Lr = 50
    end TurningPointTCTClass
    verticalCurve = VerticalCurveClass
      name = "v"
      point = VCTurningPointClass
        point.x = 0.0
        point.y = 104
        index = 1
        totalNumber = 2
      end VCTurningPointClass
      point = VCTurningPointClass
        point.x = 1000.0
        point.y = 104
        index = 2
        totalNumber = 2
      end VCTurningPointClass
    end VerticalCurveClass
    thing.size = 1
    thing.what[1] = 2
    thing.position[1] = 0
    thing.length[1] = 0
    thing.sectionIndex[1] = 3
    offRamp = 1
    offRampRoad = 1
    offRampFindSection1.name = "three"
  end RoadClass
end ProjectClass
)";
