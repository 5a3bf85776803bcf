product = "KavroRoad"
version = "2.00.43"
project = ProjectClass
  name = "Harbour"
  trafficCountry = "_China"
  GMT = 8
  dateTime = 0
  useCurrentTime = 1
  visibilitySelectionList[4] = "Later"
  cameraPosition.size = 1
  cameraPosition.eye[1, 2] = 3
  scriptMessageList.size = 1
  scriptMessageList.line[1, 3] = "hi"
  shoreline.size = 1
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
