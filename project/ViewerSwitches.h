#pragma once

// The display switches the viewer starts with: the window's first frame, kavro-inspect's picture and
// the frame benchmarks all draw the scene as a person first sees it.
void SetViewerStartSwitches();
