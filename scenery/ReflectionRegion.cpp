#include "scenery/ReflectionRegion.h"

#include <algorithm>
#include <cmath>

namespace {

struct ClipVertex {
    double c[4]; // clip coordinates in the main view
    double x, z; // on the surface
};

// Keeps the part of the polygon where w + sign * c[axis] >= 0.
std::vector<ClipVertex> ClipAgainst(const std::vector<ClipVertex>& in, int axis, double sign) {
    std::vector<ClipVertex> out;
    out.reserve(in.size() + 4);
    for (size_t i = 0; i < in.size(); ++i) {
        const ClipVertex& a = in[i];
        const ClipVertex& b = in[(i + 1) % in.size()];
        const double da = a.c[3] + sign * a.c[axis], db = b.c[3] + sign * b.c[axis];
        if (da >= 0) out.push_back(a);
        if ((da >= 0) != (db >= 0)) {
            const double t = da / (da - db);
            ClipVertex v;
            for (int k = 0; k < 4; ++k)
                v.c[k] = a.c[k] + t * (b.c[k] - a.c[k]);
            v.x = a.x + t * (b.x - a.x);
            v.z = a.z + t * (b.z - a.z);
            out.push_back(v);
        }
    }
    return out;
}

// How many texels of the image one pixel of the view steps over at a point of the water: both are
// projections of the plane, so the ratio is the texture's derivatives over the screen's.
double TexelsPerPixel(const ClipVertex& v, const double clip[16], const double texture[16], int32_t viewWidth,
                      int32_t viewHeight, int32_t size) {
    double t[4];
    for (int r = 0; r < 4; ++r)
        t[r] = texture[r] * v.x + texture[8 + r] * v.z + texture[12 + r];
    // d(a / w) along x and z of the plane, scaled to pixels or texels.
    auto slope = [](const double* m, const double* p, int row, int column, double scale) {
        return scale * 0.5 * (m[4 * column + row] * p[3] - p[row] * m[4 * column + 3]) / (p[3] * p[3]);
    };
    const double sx[2] = {slope(clip, v.c, 0, 0, viewWidth), slope(clip, v.c, 0, 2, viewWidth)};
    const double sy[2] = {slope(clip, v.c, 1, 0, viewHeight), slope(clip, v.c, 1, 2, viewHeight)};
    const double tu[2] = {slope(texture, t, 0, 0, 2 * size), slope(texture, t, 0, 2, 2 * size)};
    const double tv[2] = {slope(texture, t, 1, 0, 2 * size), slope(texture, t, 1, 2, 2 * size)};
    const double det = sx[0] * sy[1] - sx[1] * sy[0];
    if (!(std::fabs(det) > 0)) return INFINITY;
    // The screen's step of one pixel along x, then along y, as a step on the plane, then on the image.
    const double px[2] = {sy[1] / det, -sy[0] / det}, py[2] = {-sx[1] / det, sx[0] / det};
    const double ux = tu[0] * px[0] + tu[1] * px[1], vx = tv[0] * px[0] + tv[1] * px[1];
    const double uy = tu[0] * py[0] + tu[1] * py[1], vy = tv[0] * py[0] + tv[1] * py[1];
    const double most = std::max(std::hypot(ux, vx), std::hypot(uy, vy));
    return std::isfinite(most) ? most : INFINITY;
}

} // namespace

ReflectionRegion SampledReflectionRegion(const std::vector<ZvPointType>& outline, double height,
                                         const double clip[16], const double texture[16], int32_t viewWidth,
                                         int32_t viewHeight, int32_t size) {
    const ReflectionRegion whole{0, 0, size, size};
    std::vector<ClipVertex> polygon;
    polygon.reserve(outline.size());
    for (const ZvPointType& p : outline) {
        ClipVertex v;
        for (int r = 0; r < 4; ++r)
            v.c[r] = clip[r] * p.x + clip[4 + r] * height + clip[8 + r] * p.z + clip[12 + r];
        v.x = p.x;
        v.z = p.z;
        polygon.push_back(v);
    }
    // What lies outside the view's six planes is never drawn, so never reads the image.
    for (int axis = 0; axis < 3 && !polygon.empty(); ++axis)
        for (double sign : {1.0, -1.0})
            polygon = ClipAgainst(polygon, axis, sign);
    if (polygon.size() < 3) return {};
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY}, texelsPerPixel = 0;
    for (const ClipVertex& v : polygon) {
        double t[4];
        for (int r = 0; r < 4; ++r)
            t[r] = texture[r] * v.x + texture[8 + r] * v.z + texture[12 + r];
        // Behind the mirrored eye the image of the polygon is not bounded by its corners' images.
        if (!(t[3] > 0) || !std::isfinite(t[0]) || !std::isfinite(t[1])) return whole;
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], t[k] / t[3] * size);
            hi[k] = std::max(hi[k], t[k] / t[3] * size);
        }
        texelsPerPixel =
            std::max(texelsPerPixel, TexelsPerPixel(v, clip, texture, viewWidth, viewHeight, size));
    }
    // Trilinear reads take two texels of the level the footprint picks and of the one above it, whose
    // texels stand for aligned blocks of the image; one level more for the rasteriser's estimate.
    const double level = std::ceil(std::log2(std::max(texelsPerPixel, 1.0))) + 1;
    if (!(level < std::log2(size))) return whole;
    const int32_t block = int32_t(1) << int(level), margin = 2 * block;
    int32_t from[2], to[2];
    for (int k = 0; k < 2; ++k) {
        if (!std::isfinite(lo[k]) || !std::isfinite(hi[k])) return whole;
        // Beyond the image a read takes its edge texels.
        const int32_t a = int32_t(std::clamp(std::floor(lo[k]), 0.0, double(size)));
        const int32_t b = int32_t(std::clamp(std::ceil(hi[k]), 0.0, double(size)));
        from[k] = std::max(0, (a - margin) / block * block);
        to[k] = std::min(size, (b + margin + block - 1) / block * block);
    }
    return {from[0], from[1], to[0], to[1]};
}

void NarrowedProjection(const double projection[16], const ReflectionRegion& region, int32_t size,
                        double narrowed[16]) {
    // The region in normalised device coordinates, stretched to fill them.
    const double x0 = 2.0 * region.x0 / size - 1, x1 = 2.0 * region.x1 / size - 1;
    const double y0 = 2.0 * region.y0 / size - 1, y1 = 2.0 * region.y1 / size - 1;
    const double sx = 2 / (x1 - x0), sy = 2 / (y1 - y0);
    const double tx = -(x0 + x1) / (x1 - x0), ty = -(y0 + y1) / (y1 - y0);
    for (int c = 0; c < 4; ++c) {
        const double* column = projection + 4 * c;
        narrowed[4 * c + 0] = sx * column[0] + tx * column[3];
        narrowed[4 * c + 1] = sy * column[1] + ty * column[3];
        narrowed[4 * c + 2] = column[2];
        narrowed[4 * c + 3] = column[3];
    }
}
