product = "KavroRoad"
section = PathClass
end PathClass
