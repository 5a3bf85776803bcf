product = "KavroRoad"
version = "2.00.43"
project = ProjectClass
  textureList.setup = 1
  textureList.list = 14
  textureList.start = 1
  textureList.size = 2
  textureList[1] = TextureClass
    fileName = "stop.bmp"
  end TextureClass
  sign.size = 1
  sign[1] = SignInstanceClass
    texture.indexOf = 1
    placement = 3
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
