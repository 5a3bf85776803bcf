product = "KavroRoad"
project = ProjectClass
  unknown = UnknownClass
    x = 1
    deep = ProjectClass
    end ProjectClass
  end UnknownClass
  a[1][2,3] = 4
  EndOfDumpFile = 1
