product = "KavroRoad"
version = "2.00.43"
project = ProjectClass
  visibilityGroup.size = 1
  visibilityGroup.name[1] = "A"
  sectionGroupList.size = 0
  trafficProfile = TrafficProfileClass
    name = "p"
  end TrafficProfileClass
  crossSection.size = 1
  crossSection = CrossSectionClass
    FNumberOfPoints = 2
    point[1, 1] = 5
  end CrossSectionClass
  treeList.size = 1
  treeList[1] = TreeClass
    minHeight = 3
  end TreeClass
  tree.size = 1
  tree[1] = TreeInstanceClass
    texture.indexOf = 1
  end TreeInstanceClass
  intersection.size = 1
  intersection[1] = IntersectionClass
  end IntersectionClass
  terrain = TerrainClass
    gridDeltaX = 10
    gridDeltaZ = 10
    GridSizeX = 3
    GridSizeZ = 3
    vertexGrid.point[1] = <0, 0, 0>
    vertexGrid.point[2] = <0, 1, 0>
    vertexGrid.point[3] = <0, 0, 2>
  end TerrainClass
end ProjectClass
