#include "scenery/Tree3DBranch.h"
#include "scenery/Tree3DClass.h"

// Drawing and sway of generated trees arrive with the tree drawing change; until then a generated
// tree draws nothing and does not move.

void Tree3DClass::Draw(TZvOpenGL&, bool, double, bool, bool, bool) {}
void Tree3DClass::ApplyWind(double) {}

void BranchClass::DrawChildren(TZvOpenGL&, int32_t, double, bool, bool, int32_t, int32_t) {}
void BranchClass::Draw(TZvOpenGL&, int32_t, double, bool, bool) {}
void BranchClass::DrawBarkRow(int32_t) {}
void BranchClass::DrawLeaves(TZvOpenGL&, bool, double, int32_t, int32_t) {}
void BranchClass::DrawBlossoms(TZvOpenGL&, int32_t, int32_t) {}

void TrunkClass::DrawChildren(TZvOpenGL&, int32_t, double, bool, bool, int32_t, int32_t) {}
void TrunkClass::DrawTree(TZvOpenGL&, bool, double, bool, bool, bool) {}
