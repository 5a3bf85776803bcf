product = "KavroRoad"
version = "1.07.00"
project = ProjectClass
  movingObject.size = 2
  movingObject[1] = CarInstanceClass
    ID = 3
  end CarInstanceClass
  movingObject[2] = PlaneInstanceClass
    followWho = 3
    FlightpathType = 3
  end PlaneInstanceClass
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
