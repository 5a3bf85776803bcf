/*
 * Numbers a backend's pixel formats and picks among them by their attributes. The constructor
 * gives out the ids, which Describe turns back into formats and the choosers return.
 * ChooseStandard finds one format without multisampling, while ChooseMultisample fills a request
 * and leaves the filtering and ranking to ChooseAtLeast.
 */
#include "platform/GLPixelFormat.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

// Ids are positions plus one, overwriting whatever the caller set, so 0 is free to mean no format.
// TEglSurface indexes its parallel config list with id - 1, so the order must not change here.
TGLConfigChooser::TGLConfigChooser(std::vector<TGLPixelFormat> formats) : formats_(std::move(formats)) {
    for (size_t i = 0; i < formats_.size(); ++i)
        formats_[i].Id = static_cast<int>(i) + 1;
}

// The pointer leads into formats_ and is good only as long as this chooser keeps its list.
const TGLPixelFormat* TGLConfigChooser::Describe(int id) const {
    if (id < 1 || id > static_cast<int>(formats_.size())) return nullptr;
    return &formats_[static_cast<size_t>(id) - 1];
}

bool TGLConfigChooser::HasMultisample() const {
    return std::any_of(formats_.begin(), formats_.end(), [](const TGLPixelFormat& f) {
        return f.DrawToWindow && f.SampleBuffers > 0 && f.Samples > 1;
    });
}

int TGLConfigChooser::ChooseStandard(int colourBits, int depthBits, bool forWindow) const {
    // Like the system chooser: exact colour first, then enough depth, then the
    // nearest depth, then no stencil or extras; ties keep the backend's order.
    const TGLPixelFormat* best = nullptr;
    std::tuple<int, int, int, int> bestKey;
    for (const auto& f : formats_) {
        if (f.SampleBuffers != 0) continue;
        if (forWindow ? !f.DrawToWindow : !f.DrawToPbuffer) continue;
        // Smaller is better, compared from left to right. For 32-bit colour and 24-bit depth, a
        // 32/24 format with 8 stencil bits has key (0, 0, 0, 8) and beats a 32/32 one without
        // stencil, (0, 0, 8, 0).
        std::tuple<int, int, int, int> key{std::abs(f.ColourBits - colourBits),
                                           f.DepthBits >= depthBits ? 0 : 1,
                                           std::abs(f.DepthBits - depthBits), f.StencilBits};
        // Strictly less, so the earlier of two equal formats stays.
        if (!best || key < bestKey) {
            best = &f;
            bestKey = key;
        }
    }
    return best ? best->Id : 0;
}

std::vector<int> TGLConfigChooser::ChooseMultisample(int colourBits, int depthBits, int samples,
                                                     int maxCount) const {
    TGLFormatRequest request;
    request.ColourBits = colourBits;
    request.DepthBits = depthBits;
    request.SampleBuffers = 1;
    request.Samples = samples;
    request.DrawToWindow = 1;
    return ChooseAtLeast(request, maxCount);
}

std::vector<int> TGLConfigChooser::ChooseAtLeast(const TGLFormatRequest& r, int maxCount) const {
    // A negative wish accepts either value; 0 demands that the flag is off, anything else that it
    // is on.
    auto flagOk = [](int wanted, bool has) { return wanted < 0 || (wanted != 0) == has; };
    std::vector<const TGLPixelFormat*> found;
    for (const auto& f : formats_) {
        if (!flagOk(r.DrawToWindow, f.DrawToWindow) || !flagOk(r.DrawToPbuffer, f.DrawToPbuffer) ||
            !flagOk(r.DoubleBuffer, f.DoubleBuffer))
            continue;
        if (f.ColourBits < r.ColourBits || f.DepthBits < r.DepthBits || f.StencilBits < r.StencilBits ||
            f.SampleBuffers < r.SampleBuffers || f.Samples < r.Samples)
            continue;
        found.push_back(&f);
    }
    // The filter above leaves no negative difference, so the smallest excess comes first, samples
    // before all else: asked for 4, a 4-sample format precedes an 8-sample one whatever their
    // depths.
    auto key = [&](const TGLPixelFormat* f) {
        return std::make_tuple(f->Samples - r.Samples, f->ColourBits - r.ColourBits,
                               f->DepthBits - r.DepthBits, f->StencilBits - r.StencilBits);
    };
    std::stable_sort(found.begin(), found.end(),
                     [&](const TGLPixelFormat* a, const TGLPixelFormat* b) { return key(a) < key(b); });
    std::vector<int> ids;
    for (const auto* f : found) {
        // Tested before adding, so a maxCount of 0 or less gives an empty list.
        if (static_cast<int>(ids.size()) >= maxCount) break;
        ids.push_back(f->Id);
    }
    return ids;
}
