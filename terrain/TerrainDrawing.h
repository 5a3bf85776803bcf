#pragma once
// What the ground's drawing shares with the patches drawn over it and with the project's frame.
#include <cstdint>

#include "view/opengl/Texture.h"

class TZvOpenGL;

// The selected patch's id and the index of its selected point (0 when none), set by picking.
extern int32_t SelectedPatchId;
extern int32_t SelectedPatchPoint;

// Uploads a texture the frame draws with into the view's context unless it is there already.
void EnsureTextureUploaded(TZvOpenGL& view, TextureClass* texture, int32_t mode = umPlain);
