product = "KavroRoad"
version = "2.00.42"
project = ProjectClass
  modelList.size = 2
  modelList[1] = ThreeDeeStudioClass
    ID = 1
    name = "Cab"
  end ThreeDeeStudioClass
  modelList[2] = ThreeDeeStudioClass
    ID = 2
    name = "Trailer"
  end ThreeDeeStudioClass
  trafficProfile = TrafficProfileClass
    name = "Trucks"
    option = TrafficProfileOptionClass
      model = 1
      trailer = 2
      weight = 3
    end TrafficProfileOptionClass
    option = TrafficProfileOptionClass
      model = 2
      trailer = 0
      weight = 0
    end TrafficProfileOptionClass
  end TrafficProfileClass
  waypoint.size = 1
  waypoint[1] = WaypointClass
    ID = 40
    onRoad = 1
    path = 1
    position = 12.5
    command.size = 2
    command.direction[1] = 1
    command.lane[1] = 2
    command.command[1] = "* CHANGE SPEED *"
    command.argument[1] = 30
    command.instanceID[2] = 17
    command.activate[2] = 1
    command.command[2] = "Door"
  end WaypointClass
end ProjectClass
