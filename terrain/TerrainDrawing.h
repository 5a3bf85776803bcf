#pragma once
// What the ground's drawing shares with the patches drawn over it.
#include <cstdint>

class TextureClass;
class TZvOpenGL;

// The selected patch's id and the index of its selected point (0 when none), set by picking.
extern int32_t SelectedPatchId;
extern int32_t SelectedPatchPoint;

// Uploads a ground texture into the view's context unless it is there already.
void EnsureGroundTextureUploaded(TZvOpenGL& view, TextureClass* texture);
