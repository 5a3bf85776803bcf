#pragma once

// The program's user-visible texts, in one table. Texts with "%s" are
// formats; some keep their original spelling because users and plug-ins
// know them by it.

// Plug-in manager
inline constexpr const char* SupfLoadingPackage = "Loading %s...";
inline constexpr const char* SupfLoadPackage = "Load package";
inline constexpr const char* SupfConfirm = "Confirm";
inline constexpr const char* SupfError = "Error";
inline constexpr const char* SupfNotAPlugin = "The object you have tried to register is not a plugin.";
inline constexpr const char* SupfServicesWithoutInterface =
    "Specified Application Services do not support IupfApplicationServices";
inline constexpr const char* SupfServicesClassNotFound = "Specified Application Services class not found.";
inline constexpr const char* SupfServicesOwner = "Applications Services owner must be plugin manager";

// Version caption: internal name, program version, build number.
inline constexpr const char* SVersionCaption = "%s Ver.%s (Build %d)";

// Scene generation
inline constexpr const char* SRoadName = "Road %d";
inline constexpr const char* SMakingRoads = "Making Roads...";
inline constexpr const char* SGeneratingRoads = "Generating Roads";
inline constexpr const char* SCuttingRoadsIntoGround = "Cutting Roads Into Ground";
inline constexpr const char* SRoadsAndRivers = "Roads and Rivers";
inline constexpr const char* SMakingRivers = "Making Rivers...";
inline constexpr const char* SGeneratingRivers = "Generating Rivers";
inline constexpr const char* SCuttingRiversIntoGround = "Cutting Rivers Into Ground";
inline constexpr const char* SGeneratingRoadIntersections = "Generating Road Intersections";
inline constexpr const char* SCuttingIntersectionsIntoGround = "Cutting Intersections Into Ground";
inline constexpr const char* SGroundVisibility = "Ground Visibility";
inline constexpr const char* SGeneratingScenery = "Generating Scenery...";
inline constexpr const char* SGeneratingRoadModels = "Generating Road Models";
inline constexpr const char* SPreparation = "Preparation";
