product = "KavroRoad"
version = "1.03.10"
project = ProjectClass
  cloudTextureArray.size = 1
  cloudTextureArray[1] = TextureClass
    fileName = "cloud001.bmp"
  end TextureClass
  roadTextureArray.size = 2
  roadTextureArray[2] = TextureClass
    fileName = "a.bmp"
  end TextureClass
  modelTextureArray.size = 1
  modelTextureArray[1] = TextureClass
  end TextureClass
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
