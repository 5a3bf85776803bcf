// The questions roads, drivers and section lists ask of a cross-section.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "alignment/sections/Section.h"
#include "foundation/helpers/ZvHelpers.h"
#include "platform/ZvAssert.h"
#include "view/opengl/Texture.h"

namespace section_queries {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

int32_t CheckedLaneCount(int32_t n) {
    ZV_ASSERT(n >= 0 && n <= SectionClass::MaxProfileSize / 2, "lane count out of range");
    return n;
}
} // namespace section_queries

// ---------------------------------------------------------------------------
// Lane layouts

void CopySectionDetail(const SectionDetailType& source, SectionDetailType& destination) {
    destination.lanes = source.lanes;
    destination.width = source.width;
    const size_t m = source.itemWidths.empty() ? 0 : source.itemWidths.size() - 1;
    destination.itemWidths.assign(m + 1, 0.0);
    destination.itemTextures.assign(m + 1, nullptr);
    destination.itemTextureIndices.assign(m + 1, 0);
    for (size_t i = 1; i <= m; ++i) {
        destination.itemWidths[i] = source.itemWidths[i];
        TextureClass* texture = i < source.itemTextures.size() ? source.itemTextures[i] : nullptr;
        destination.itemTextures[i] = texture;
        if (i < source.itemTextureIndices.size())
            destination.itemTextureIndices[i] = source.itemTextureIndices[i];
        else if (texture)
            destination.itemTextureIndices[i] = texture->indexOf - 1;
    }
    destination.centerLeftEdge = source.centerLeftEdge;
    destination.centerRightEdge = source.centerRightEdge;
}

void FitLaneDetails(SectionDetailType& detail, int32_t laneCount, TextureClass* texture, double width) {
    double sum = 0;
    for (size_t i = 1; i < detail.itemWidths.size(); ++i)
        sum += detail.itemWidths[i];
    if (detail.lanes == laneCount && std::fabs(detail.width - width) <= 0.01 &&
        std::fabs(sum - width) <= 0.01)
        return;
    const int32_t n = section_queries::CheckedLaneCount(laneCount);
    detail.lanes = n;
    detail.width = width;
    detail.itemWidths.assign(size_t(2 * n + 2), 0.0);
    detail.itemTextures.assign(size_t(2 * n + 2), texture);
    detail.itemTextures[0] = nullptr;
    for (int32_t k = 1; k <= n; ++k)
        detail.itemWidths[size_t(2 * k)] = width / n;
}

double LaneCentreOffset(const SectionDetailType& detail, double lane) {
    const int32_t highest = static_cast<int32_t>(detail.itemWidths.size()) - 1;
    auto item = [&](int32_t i) { return i >= 1 && i <= highest ? detail.itemWidths[size_t(i)] : 0.0; };
    // Lane positions far beyond any layout answer as the last item does; the bound keeps 2k in range.
    lane = std::clamp(lane, -1e6, 1e6);
    const int32_t k = static_cast<int32_t>(std::trunc(lane));
    double s = 0;
    for (int32_t i = 1; i <= std::min(2 * k - 1, highest); ++i)
        s += item(i);
    const double centre = 2 * k < highest ? s + item(2 * k) / 2 : s;
    if (std::fabs(lane - k) <= 1e-4) return centre;
    const double next = 2 * k + 2 < highest ? s + item(2 * k) + item(2 * k + 1) + item(2 * k + 2) / 2 : s;
    return centre + (lane - k) * (next - centre);
}

void SectionClass::FitLeftLaneDetails(SectionDetailType& detail) const {
    const int32_t bit = LeftCarriagewayIndex();
    if (bit < 1) return;
    double ls, le, rs, re;
    GetCarriagewayEdges(ls, le, rs, re);
    FitLaneDetails(detail, LeftLaneCount(), points[size_t(bit)].texture, std::fabs(le - ls));
}

void SectionClass::FitRightLaneDetails(SectionDetailType& detail) const {
    const int32_t bit = RightCarriagewayIndex();
    if (bit < 1) return;
    double ls, le, rs, re;
    GetCarriagewayEdges(ls, le, rs, re);
    FitLaneDetails(detail, RightLaneCount(), points[size_t(bit)].texture, std::fabs(re - rs));
}

// ---------------------------------------------------------------------------
// Carriageways

bool SectionClass::IsCarriageway(int32_t bit) const {
    return points[size_t(bit)].designation == 1;
}

int32_t SectionClass::CarriagewayCount() const {
    int32_t count = 0;
    for (int32_t i = 1; i < PointCount(); ++i)
        count += IsCarriageway(i);
    return count;
}

int32_t SectionClass::LeftCarriagewayIndex() const {
    for (int32_t i = 1; i < PointCount(); ++i)
        if (IsCarriageway(i) && points[size_t(i)].left) return i;
    return 0;
}

int32_t SectionClass::RightCarriagewayIndex() const {
    for (int32_t i = 1; i < PointCount(); ++i)
        if (IsCarriageway(i) && !points[size_t(i)].left) return i;
    return 0;
}

int32_t SectionClass::LeftLaneCount() const {
    const int32_t i = LeftCarriagewayIndex();
    return i ? points[size_t(i)].numberOfLanes : 0;
}

int32_t SectionClass::RightLaneCount() const {
    const int32_t i = RightCarriagewayIndex();
    return i ? points[size_t(i)].numberOfLanes : 0;
}

int32_t SectionClass::GetCarriagewayEdges(double& leftStart, double& leftEnd, double& rightStart,
                                          double& rightEnd) const {
    leftStart = leftEnd = rightStart = rightEnd = section_queries::NaN;
    int32_t count = 0;
    for (int32_t i = 1; i < PointCount(); ++i) {
        if (!IsCarriageway(i)) continue;
        ++count;
        const SectionBitType &p = points[size_t(i)], &q = points[size_t(i + 1)];
        (p.left ? leftStart : rightStart) = p.x;
        (p.left ? leftEnd : rightEnd) = q.x;
    }
    if (count == 0) {
        char message[80];
        std::snprintf(message, sizeof message, "failed to find any carriageways (%d points)", PointCount());
        ZV_ASSERT(false, message);
    }
    return count;
}

void SectionClass::GetCarriagewayEdgeHeights(double& leftStart, double& leftEnd, double& rightStart,
                                             double& rightEnd) const {
    leftStart = leftEnd = rightStart = rightEnd = section_queries::NaN;
    for (int32_t i = 1; i < PointCount(); ++i) {
        if (!IsCarriageway(i)) continue;
        const SectionBitType &p = points[size_t(i)], &q = points[size_t(i + 1)];
        (p.left ? leftStart : rightStart) = p.y;
        (p.left ? leftEnd : rightEnd) = q.y;
    }
}

TPoint2D SectionClass::CarriagewayOuterEdge(bool left) const {
    const int32_t i = left ? LeftCarriagewayIndex() : RightCarriagewayIndex() + 1;
    if (i < 1 || i > PointCount()) return TPoint2D{};
    return TPoint2D{points[size_t(i)].x, points[size_t(i)].y};
}

double SectionClass::Width() const {
    const int32_t n = PointCount();
    return n >= 1 ? points[size_t(n)].x - points[1].x : 0.0;
}

void SectionClass::GetOuterOffsets(float& first, float& last) const {
    const int32_t n = PointCount();
    first = n >= 1 ? static_cast<float>(points[1].x) : 0.0f;
    last = n >= 1 ? static_cast<float>(points[size_t(n)].x) : 0.0f;
}

double SectionClass::TunnelHeight() const {
    double highest = -2147483647.0, lowest = 2147483647.0;
    for (size_t i = 1; i < tunnelPoints.size(); ++i) {
        highest = std::max(highest, tunnelPoints[i].y);
        lowest = std::min(lowest, tunnelPoints[i].y);
    }
    return highest - lowest;
}

// ---------------------------------------------------------------------------
// Heights

double SectionClass::ProfileHeightAt(double offset) const {
    const double x = -offset;
    const int32_t n = PointCount();
    if (n < 2) return 0;
    int32_t b = n;
    for (int32_t i = 1; i < n; ++i)
        if (!points[size_t(i)].isBarrier && points[size_t(i + 1)].x >= x) {
            b = i;
            break;
        }
    const SectionBitType &p = points[size_t(b)], &q = points[size_t(std::min(b + 1, n))];
    if (std::fabs(q.x - p.x) < 1e-6) return p.y;
    return InterpolateClampedPoint2D(TPoint2D{p.x, p.y}, TPoint2D{q.x, q.y}, x - p.x, q.x - p.x).y;
}

int32_t AddHeightProfilePoint(SectionSummaryPointsArray& profile, const TPoint2D& point, int32_t count,
                              bool replace) {
    const TPoint2D& last = profile[size_t(count)];
    // Differences first, then single precision: a step back finer than a float's
    // spacing is still a step back. Its sign is read before rounding, which could make it -0.
    const double step = point.x - last.x;
    const float dx = static_cast<float>(step);
    const float dy = static_cast<float>(point.y - last.y);
    bool append;
    if (step < 0)
        append = false;
    else if (dx > 1e-6f)
        append = true;
    else
        append = std::fabs(dy) > 1e-6f &&
                 !(count != 1 && std::fabs(point.x - profile[size_t(count - 1)].x) <= 1e-6);
    if (append) {
        if (size_t(count + 1) >= profile.size()) profile.resize(size_t(count + 2));
        profile[size_t(count + 1)] = point;
        return count + 1;
    }
    if (replace) profile[size_t(count)].y = point.y;
    return count;
}

void SectionClass::BuildSurfaceHeightProfile() {
    const int32_t n = PointCount();
    heightProfilePoints.assign(size_t(2 * (n + 1)), TPoint2D{});
    if (n < 1) {
        heightProfilePoints.resize(1);
        return;
    }
    int32_t i = 1;
    while (i <= n && points[size_t(i)].isBarrier)
        ++i;
    ZV_ASSERT(i <= n, "a height profile needs a bit that is not a barrier");
    heightProfilePoints[1] = TPoint2D{points[size_t(i)].x, points[size_t(i)].y};
    int32_t count = 1;
    auto surface = [this](double x) { return TPoint2D{x, ProfileHeightAt(-x)}; };
    count = AddHeightProfilePoint(heightProfilePoints, surface(points[size_t(i)].x + 1e-8), count, false);
    for (int32_t j = i + 1; j <= n; ++j) {
        if (points[size_t(j - 1)].isBarrier) continue;
        const double xj = points[size_t(j)].x;
        count = AddHeightProfilePoint(heightProfilePoints, TPoint2D{xj, points[size_t(j)].y}, count, true);
        for (int32_t t = j + 1; t <= n; ++t)
            if (!points[size_t(t - 1)].isBarrier && points[size_t(t)].x >= xj) {
                if (xj + 1e-8 < points[size_t(t)].x)
                    count = AddHeightProfilePoint(heightProfilePoints, surface(xj + 1e-8), count, false);
                break;
            }
    }
    heightProfilePoints.resize(size_t(count + 1));
}

void SectionClass::InitHeightProfile() {
    BuildSurfaceHeightProfile();
    for (int32_t i = 1; i < PointCount(); ++i) {
        SectionBitType& p = points[size_t(i)];
        p.leftEdgeAlongPreviousBit = p.topEdgeUpstream = p.y < points[size_t(i + 1)].y;
    }
    for (size_t i = 1; i + 1 < bridgePoints.size(); ++i) {
        SectionBitType& p = bridgePoints[i];
        p.useScale = false;
        p.leftEdgeAlongPreviousBit = p.topEdgeUpstream = p.y < bridgePoints[i + 1].y;
    }
    for (size_t i = 1; i + 1 < tunnelPoints.size(); ++i) {
        SectionBitType& p = tunnelPoints[i];
        p.useScale = p.leftEdgeAlongPreviousBit = p.topEdgeUpstream = false;
    }
}

void SectionClass::BuildAutoHeightProfile() {
    const int32_t n = PointCount();
    SectionSummaryPointsArray built(size_t(std::max(n, 1) + 1));
    if (n < 1) {
        heightProfilePoints.assign(1, TPoint2D{});
        return;
    }
    built[1] = TPoint2D{points[1].x, points[1].y};
    int32_t count = 1;
    for (int32_t i = 2; i <= n; ++i)
        count = AddHeightProfilePoint(built, TPoint2D{points[size_t(i)].x, points[size_t(i)].y}, count, true);
    int32_t lo = 1, hi = 1;
    for (int32_t i = 1; i <= count; ++i) {
        if (built[size_t(i)].x < built[size_t(lo)].x) lo = i;
        if (built[size_t(i)].x >= built[size_t(hi)].x) hi = i;
    }
    heightProfilePoints.assign(1, TPoint2D{});
    const int32_t step = lo <= hi ? 1 : -1;
    for (int32_t i = lo;; i += step) {
        const TPoint2D& p = built[size_t(i)];
        if (heightProfilePoints.size() == 1 || p.x >= heightProfilePoints.back().x)
            heightProfilePoints.push_back(p);
        if (i == hi) break;
    }
}

double SectionClass::HeightProfileAt(const SectionSummaryPointsArray* profile, double offset) const {
    const SectionSummaryPointsArray& hp = profile ? *profile : heightProfilePoints;
    const double x = -offset;
    ZV_ASSERT(!hp.empty() && hp[0].y == 0, "height profile element 0 must hold y = 0");
    const int32_t c = static_cast<int32_t>(hp.size()) - 1;
    int32_t upper = c + 1, lower = 0;
    for (int32_t i = 1; i <= c; ++i)
        if (hp[size_t(i)].x > x + 1e-9) {
            upper = i;
            break;
        }
    for (int32_t i = c; i >= 1; --i)
        if (hp[size_t(i)].x < x - 1e-9) {
            lower = i;
            break;
        }
    const int32_t at = upper - lower - 1;
    if (at <= 0) {
        if (lower == c) return hp[size_t(c)].y;
        if (upper == 1) return hp[1].y;
        return InterpolateClamped(hp[size_t(lower)].y, hp[size_t(upper)].y, x - hp[size_t(lower)].x,
                                  hp[size_t(upper)].x - hp[size_t(lower)].x);
    }
    if (at == 1) return hp[size_t(lower + 1)].y;
    if (at == 2) return std::max(hp[size_t(lower + 1)].y, hp[size_t(lower + 2)].y);
    char message[96];
    std::snprintf(message, sizeof message, "Invalid Height Profile: too many points at x=%.4f", x);
    ZV_ASSERT(false, message);
    return 0;
}

TPoint2D SectionClass::GetHeightProfilePoint(int32_t index) const {
    ZV_ASSERT(index >= 0 && index <= HeightProfileCount(), "height profile index out of range");
    return heightProfilePoints[size_t(index)];
}
