#pragma once
#include <vector>

// One drawing-buffer configuration a GL backend offers, described the way a
// pixel format is: counts in bits, numbered from 1 within its backend.
struct TGLPixelFormat {
    int Id = 0;
    int ColourBits = 0; // red + green + blue + alpha, as pixel formats count it
    int RedBits = 0;
    int GreenBits = 0;
    int BlueBits = 0;
    int AlphaBits = 0;
    int DepthBits = 0;
    int StencilBits = 0;
    int SampleBuffers = 0;
    int Samples = 0;
    bool DrawToWindow = false; // usable for the backend's view surface
    bool DrawToPbuffer = false;
    bool DoubleBuffer = false;
};

// Minimum counts and required flags (-1: either) for ChooseAtLeast.
struct TGLFormatRequest {
    int ColourBits = 0;
    int DepthBits = 0;
    int StencilBits = 0;
    int SampleBuffers = 0;
    int Samples = 0;
    int DrawToWindow = -1;
    int DrawToPbuffer = -1;
    int DoubleBuffer = -1;
};

// Chooses among the formats of one backend, in the two ways the view asks:
// the closest plain format (what a standard pixel-format chooser returns),
// or every multisampled format meeting minimum counts, best first.
class TGLConfigChooser {
public:
    TGLConfigChooser() = default;
    explicit TGLConfigChooser(std::vector<TGLPixelFormat> formats);

    const std::vector<TGLPixelFormat>& Formats() const { return formats_; }
    // The format with this id; nullptr when there is none.
    const TGLPixelFormat* Describe(int id) const;
    bool HasMultisample() const;

    // The closest single-sampled format usable for a window (or an off-screen
    // buffer); 0 when the backend has none. Callers judge the result by its
    // description, as with a standard chooser: it may have fewer depth bits.
    int ChooseStandard(int colourBits, int depthBits, bool forWindow) const;
    // Window formats with sample buffers and at least the given counts,
    // nearest first, at most maxCount of them.
    std::vector<int> ChooseMultisample(int colourBits, int depthBits, int samples, int maxCount = 256) const;
    // Every format meeting the request, nearest first (fewest extra samples,
    // then colour, depth and stencil bits), at most maxCount of them.
    std::vector<int> ChooseAtLeast(const TGLFormatRequest& request, int maxCount = 256) const;

private:
    std::vector<TGLPixelFormat> formats_;
};
