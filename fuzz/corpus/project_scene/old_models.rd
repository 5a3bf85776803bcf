product = "KavroRoad"
version = "1.02.50"
project = ProjectClass
  modelList.size = 1
  modelList[1] = ThreeDeeStudioClass
    ID = 4
    name = "hut"
  end ThreeDeeStudioClass
  model.size = 2
  model[1] = ModelInstanceClass
    modelID = 0
    model = "hut"
  end ModelInstanceClass
  sign.size = 1
  sign[1] = SignInstanceClass
    poleColour = 0
  end SignInstanceClass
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
