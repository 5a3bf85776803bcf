// Transitions and double sections: how a station blends two cross-sections, and the fanned-out
// copies of an extra section laid beside the road.
#include <algorithm>
#include <cmath>

#include "platform/ZvAssert.h"
#include "roads/RoadModelBuilder.h"

namespace road_profiles {

// Blends two cross-sections into the profile of one station, and builds the fanned copies a double
// section needs. BlendProfiles puts the profile with more points first, pairs points range by
// range around the carriageways and interpolates the pairs. TransitionBlendPair works out the
// blends for the left and right side from the station's place in its section, and BlendedSections
// picks the two profiles; both branch on the sign of the lead-in. MakeDoubleSectionState builds
// the state that holds this lead-in and the copies sectionA and sectionB. Profiles are indexed
// from 1, with slot 0 unused.
void CountCarriageways(const SectionBitArrayType& profile, int32_t& count, int32_t& first, int32_t& last) {
    count = first = last = 0;
    const int32_t n = static_cast<int32_t>(profile.size()) - 1;
    // The last point is left out because a carriageway ends at the point after its own. With none
    // found, first and last stay 0.
    for (int32_t i = 1; i < n; ++i)
        if (profile[size_t(i)].designation == 1) {
            ++count;
            if (!first) first = i;
            last = i;
        }
}

// Pairs L's points a..b with M's points c..d, spreading the shorter range over the longer one.
int32_t PairProfileRange(CorrespondingIndicesArrayType& pairs, int32_t a, int32_t b, int32_t c, int32_t d) {
    // Pairs are stored from the larger start to the larger end. With 1..5 against 1..3 the span is
    // 4, and slots 1 to 5 get (1,1), (2,1), (3,2), (4,2) and (5,3): the shorter range repeats
    // points but keeps its order and its ends.
    const int32_t start = std::max(a, c), end = std::max(b, d);
    pairs[size_t(start)] = {a, c};
    pairs[size_t(end)] = {b, d};
    // With a span of 0 the loop, which holds the divisions, does not run.
    const int32_t span = end - start;
    for (int32_t i = start + 1; i < end; ++i) {
        const int32_t k = i - start;
        pairs[size_t(i)] = {
            a + static_cast<int32_t>(std::trunc(k * static_cast<float>(double(b - a) / span))),
            c + static_cast<int32_t>(std::trunc(k * static_cast<float>(double(d - c) / span)))};
    }
    return end;
}

TPoint2D BlendProfilePoint(const BlendType& left, const BlendType& right, const SectionBitType& p,
                           const SectionBitType& q) {
    const BlendType& blend = p.x < 0 ? left : right;
    return TPoint2D{BlendValues(blend, true, p.x, q.x), BlendValues(blend, false, p.y, q.y)};
}

// The neutral record keeps the from-profile; reversed as it stands, its last offset would become the
// first and move every point of the from-profile by a metre.
void ReverseForSmallerFrom(const BlendType& source, BlendType& destination) {
    const BlendType& n = NeutralBlend;
    if (source.weight == n.weight && source.limit == n.limit && source.smoothA == n.smoothA &&
        source.offsetA == n.offsetA && source.smoothB == n.smoothB && source.offsetB == n.offsetB) {
        // The profiles have changed places, so keeping the from-profile now means ending on the
        // second one: a plain blend at 1.
        SetPlainBlend(destination, 1);
        destination.weight = 1;
        return;
    }
    ReverseBlend(source, destination);
}

} // namespace road_profiles

void ProfileSummary(const SectionBitArrayType& profile, SectionSummaryType& summary) {
    const size_t n = profile.size() - 1;
    summary.points.assign(n + 1, TPoint2D{});
    for (size_t i = 1; i <= n; ++i)
        summary.points[i] = TPoint2D{profile[i].x, profile[i].y};
    int32_t count;
    road_profiles::CountCarriageways(profile, count, summary.firstCarriageway, summary.lastCarriageway);
}

void BlendProfiles(const BlendType& left, const BlendType& right, const SectionBitArrayType& from,
                   const SectionBitArrayType& to, SectionSummaryType& out) {
    using namespace road_profiles;
    const SectionBitArrayType* large = &from;
    const SectionBitArrayType* small = &to;
    BlendType l = left, r = right;
    if (from.size() < to.size()) {
        std::swap(large, small);
        road_profiles::ReverseForSmallerFrom(left, l);
        road_profiles::ReverseForSmallerFrom(right, r);
    }
    const int32_t nL = static_cast<int32_t>(large->size()) - 1, nM = static_cast<int32_t>(small->size()) - 1;
    ZV_ASSERT(nL >= nM, "the larger profile has fewer points");
    // A profile that one section lacks (a tunnel, say) has nothing to pair with: the other stands alone.
    if (nM < 1) {
        ProfileSummary(*large, out);
        return;
    }
    int32_t cL, fL, lL, cM, fM, lM;
    CountCarriageways(*large, cL, fL, lL);
    CountCarriageways(*small, cM, fM, lM);
    ZV_ASSERT(cL == cM, "profiles with different numbers of carriageways cannot be blended");
    CorrespondingIndicesArrayType pairs(size_t(nL) + 1, {0, 0});
    // The ranges run up to the first carriageway's point, on to the last one's, and over the rest.
    // With carriageways at 3 and 5 of 8 points against 2 and 4 of 6, the calls pair 6..8 with
    // 5..6, 1..3 with 1..2 and 4..5 with 3..4. The rest goes first so that last is left by a
    // carriageway call, here as 5.
    int32_t last = PairProfileRange(pairs, lL + 1, nL, lM + 1, nM);
    if (cL >= 1) last = PairProfileRange(pairs, 1, fL, 1, fM);
    if (cL >= 2) last = PairProfileRange(pairs, fL + 1, lL, fM + 1, lM);
    out.lastCarriageway = last;
    out.firstCarriageway = std::max(fL, fM);
    out.points.assign(size_t(nL) + 1, TPoint2D{});
    for (int32_t i = 1; i <= nL; ++i) {
        const auto [a, b] = pairs[size_t(i)];
        out.points[size_t(i)] = BlendProfilePoint(l, r, (*large)[size_t(a)], (*small)[size_t(b)]);
    }
}

void RoadModelBuilder::TransitionBlendPair(RoadModelFlagsType flags, BlendType& left,
                                           BlendType& right) const {
    const float span = S.sectionEnd - S.sectionStart;
    // A section of no length has no fraction to compute, so the neutral blend is used and the
    // division below is avoided.
    if (span == 0) {
        left = right = NeutralBlend;
        return;
    }
    const float t = static_cast<float>((S.distance - S.sectionStart) / span);
    const double s1 = 0.02 * S.mergeInitialShape, s2 = 0.02 * S.mergeFinalShape;
    const double u = InverseBlend(s2, s1, t);
    const DoubleSectionStateType& d = S.doubleSection;
    if (!(flags & _rmTransition) || d.leadIn == 0) {
        SetPlainBlend(left, u);
        SetPlainBlend(right, u);
    } else {
        ZV_ASSERT(d.baseSection, "a double section without its base section");
        const double leftSlope = d.leftSine == 0 ? 0 : double(d.leftSine) / d.leftCosine;
        const double rightSlope = double(d.rightSine) / d.rightCosine;
        double leftStart, leftLimit, rightLimit, rightEnd;
        d.baseSection->GetCarriagewayEdges(leftStart, leftLimit, rightLimit, rightEnd);
        ZV_ASSERT(d.leftEdge - d.leadIn * leftSlope + leftLimit <= d.leftEdge,
                  "the double section's left lead-in reaches past its edge");
        ZV_ASSERT(d.rightEdge - d.leadIn * rightSlope + rightLimit >= d.rightEdge,
                  "the double section's right lead-in reaches past its edge");
        // A positive lead-in puts the slope term at the start of the blend, scaled by the initial
        // shape; a negative one puts it at the end, scaled by the final shape.
        if (d.leadIn > 0) {
            SetBlend(left, u, s1 * leftSlope * d.offset, 0, leftLimit);
            SetBlend(right, u, s1 * rightSlope * d.offset, 0, rightLimit);
        } else {
            ZV_ASSERT(d.leadIn < 0, "a double section's lead-in is not a number");
            SetBlend(left, u, 0, s2 * leftSlope * d.offset, leftLimit);
            SetBlend(right, u, 0, s2 * rightSlope * d.offset, rightLimit);
        }
    }
    left.weight = right.weight = t;
}

void RoadModelBuilder::BlendedSections(RoadModelFlagsType flags, SectionClass*& from,
                                       SectionClass*& to) const {
    const DoubleSectionStateType& d = S.doubleSection;
    const bool transition = (flags & _rmTransition) != 0;
    // sectionA stands where the transition meets the rest of the double section. A positive
    // lead-in runs sectionB, sectionA, nextSection, with the transition last; a negative one runs
    // section, sectionA, sectionB, with the transition first.
    if (d.leadIn == 0) {
        from = S.section;
        to = S.nextSection;
    } else if (d.leadIn > 0) {
        from = transition ? d.sectionA : d.sectionB;
        to = transition ? S.nextSection : d.sectionA;
    } else {
        // NaN fails both comparisons above and ends up here, where the assertion catches it.
        ZV_ASSERT(d.leadIn < 0, "a double section's lead-in is not a number");
        from = transition ? S.section : d.sectionA;
        to = transition ? d.sectionA : d.sectionB;
    }
}

DoubleSectionStateType RoadClass::MakeDoubleSectionState(SectionClass* extra, SectionClass* other,
                                                         SectionClass* base, float leadIn, float offset) {
    DoubleSectionStateType s;
    ZV_ASSERT(extra, "a double section without its extra section");
    ZV_ASSERT(other, "a double section without the section beside it");
    ZV_ASSERT(base, "a double section without its base section");
    ZV_ASSERT(extra->PointCount() >= 1 && other->PointCount() >= 1, "a double section of empty profiles");
    s.leadIn = leadIn;
    s.offset = offset;
    s.baseSection = base;
    const double eF = extra->points[1].x, eL = extra->points[size_t(extra->PointCount())].x;
    s.leftEdge = static_cast<float>(other->points[1].x);
    s.rightEdge = static_cast<float>(other->points[size_t(other->PointCount())].x);
    const double dF = eF - s.leftEdge, dL = eL - s.rightEdge;
    if (dF < 0) {
        // The extra section sticks out to the left by -dF. A lead-in of 3 with dF -5 gives sine
        // 0.6 and cosine 0.8; on the right, a positive lead-in gives a negative sine. The clamp
        // keeps the cosine away from 0, which the fan divides by.
        s.leftSine = static_cast<float>(-std::clamp(leadIn / dF, -0.9, 0.9));
        s.leftCosine = static_cast<float>(std::cos(std::asin(s.leftSine)));
    }
    if (dL > 0) {
        s.rightSine = static_cast<float>(-std::clamp(leadIn / dL, -0.9, 0.9));
        s.rightCosine = static_cast<float>(std::cos(std::asin(s.rightSine)));
    }
    auto copy = [&]() {
        // derivedSections owns the copies and the state just points at them, so they must stay
        // there as long as the state is used.
        std::unique_ptr<DBObjectClass> clone = extra->Clone(nullptr, false, nullptr);
        derivedSections.emplace_back(static_cast<SectionClass*>(clone.release()));
        return derivedSections.back().get();
    };
    s.sectionA = copy();
    s.sectionB = copy();
    auto fan = [&](bool left) {
        const double edge = left ? s.leftEdge : s.rightEdge;
        const double sine = left ? s.leftSine : s.rightSine, cosine = left ? s.leftCosine : s.rightCosine;
        if (sine == 0) return;
        for (int32_t i = 1; i <= extra->PointCount(); ++i) {
            const double x = extra->points[size_t(i)].x;
            if (left ? !(x < edge) : !(x > edge)) continue;
            const double dx = x - edge;
            // Positions are read from extra, so changing one copy does not affect the other. With
            // edge -4, lead-in 3, sine 0.6 and cosine 0.8, a point at -9 has dx -5: sectionB gets
            // -10.25 and sectionA -8. The bracket is 0 for that outermost point because the sine
            // was not clamped.
            s.sectionB->points[size_t(i)].x = edge + dx / cosine;
            s.sectionA->points[size_t(i)].x = edge + dx * cosine + (dx * sine + leadIn) * sine / cosine;
        }
    };
    fan(true);
    fan(false);
    return s;
}
