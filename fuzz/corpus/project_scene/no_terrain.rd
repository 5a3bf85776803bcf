product = "KavroRoad"
version = "2.00.43"
project = ProjectClass
  name = "x"
end ProjectClass
