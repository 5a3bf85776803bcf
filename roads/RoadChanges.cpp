// The change list of a road: its things and the stretches intersections cover, sorted by
// distance, and applied one station at a time while the model is built.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "alignment/sections/Section.h"
#include "foundation/objectmodel/Import.h"
#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"
// Intersections cover stretches of the road.
#include "intersections/IntersectionDriveBase.h"
#include "intersections/OneRoadIntersection.h"
// Section numbers of road things index the project's sections.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"

namespace road_changes {

// A new all-zero entry at the end, made current.
ChangeType& AppendChange(ChangesType& changes) {
    // The returned reference lasts only until the next append, which may move the entries. Callers
    // therefore finish writing one entry before they add another.
    changes.entries.emplace_back();
    changes.current = changes.Count();
    return changes.entries.back();
}

void RemoveLastChange(ChangesType& changes) {
    changes.entries.pop_back();
    changes.current = changes.Count();
}

// Ascending by distance, ties ascending by kind.
void SortChanges(ChangesType& changes) {
    // Starts at index 1 because entry 0 is a placeholder. Entries equal in both distance and kind
    // may change their order: in 5a, 5b, 3 the first swap gives 3, 5b, 5a.
    std::vector<ChangeType>& e = changes.entries;
    const size_t n = e.size();
    for (size_t i = 1; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (e[j].distance < e[i].distance || (e[j].distance == e[i].distance && e[j].kind < e[i].kind))
                std::swap(e[i], e[j]);
}

bool IsIn(ChangeKindType kind, ChangeKindSet set) {
    return (ChangeBit(kind) & set) != 0;
}

// The road must be owned by a project, directly or further up; without one the assertion fails.
SectionClass* ProjectSection(const RoadClass& road, int32_t number) {
    auto* project = road.FindOwner<ProjectClass>();
    ZV_ASSERT(project, "a road's sections are its project's");
    return project->Sections(number);
}

// Derives the edge flags from the skew flags, so it has to run before those are cleared.
void AddSkewEdge(RoadModelFlagsType& flags) {
    if (flags & _rmSkewNegative) flags |= _rmSkewNegativeEdge;
    if (flags & _rmSkewPositive) flags |= _rmSkewPositiveEdge;
}

} // namespace road_changes

// Turns the road's things into start and end entries, closes an open transition, adds the
// intersection stretches, sorts, and then adds the limits of skewed bridge zones, which need a
// sorted list. The last sort puts those in place too.
void RoadClass::BuildChanges(ChangesType& changes) {
    using namespace road_changes;
    // Entry 0 is an empty placeholder, so real changes count from 1 like the things do.
    changes.entries.assign(1, ChangeType{});
    changes.current = 0;
    changes.active = false;
    const int32_t thingCount = static_cast<int32_t>(things.size()) - 1;
    if (thingCount < 1) return;
    changes.active = true;
    for (int32_t i = 1; i <= thingCount; ++i) {
        const RoadThingType& thing = things[size_t(i)];
        ChangeType& e = AppendChange(changes);
        float overhang = 0;
        // A thing that begins before the road is moved to distance 0, and the part that lies
        // before it is taken off its length. At position -30 with length 100 it runs from 0 to 70.
        if (thing.position >= 0) {
            e.distance = thing.position;
        } else {
            e.distance = 0;
            overhang = static_cast<float>(thing.position);
        }
        switch (thing.what) {
        case 0:
        case 1: {
            const bool bridge = thing.what == 0;
            e.kind = bridge ? _StartBridge : _StartTunnel;
            if (bridge) e.angle = thing.startAngle;
            const float end = static_cast<float>(e.distance) + static_cast<float>(thing.length) + overhang;
            if (end > 0) {
                ChangeType& closing = AppendChange(changes);
                closing.distance = end;
                closing.kind = bridge ? _EndBridge : _EndTunnel;
                if (bridge) closing.angle = thing.endAngle;
            } else {
                // The thing ends before the road or right at its start, as with position -30 and
                // length 20, which gives -10. Its start entry is still the last in the list and is
                // taken out again.
                RemoveLastChange(changes);
            }
            break;
        }
        case 2: {
            // A section number of 0 or less marks a transition, which carries merge settings in
            // place of a section.
            const bool transition = thing.sectionIndex <= 0;
            if (transition) {
                e.section = nullptr;
                e.mergeRight = thing.mergeRight;
                e.mergeInitialShape = thing.mergeInitialShape;
                e.mergeFinalShape = thing.mergeFinalShape;
            } else {
                ImportCheckAt(thing.sectionIndexPlace, *this, "thing.sectionIndex", {i}, [&] {
                    // A section attached to the thing itself takes precedence over the number.
                    e.section = thing.section ? thing.section : ProjectSection(*this, thing.sectionIndex);
                });
            }
            // An extra section makes two entries: the double section starts bendDistance before
            // the thing's position and ends at it. With position 200 and bend distance 50 it
            // covers 150 to 200. Everything for the end entry is written before the second append,
            // since e may be invalid afterwards.
            if (thing.rampExtraSection != 0) {
                e.kind = transition ? _EndMixedDoubleSection : _EndDoubleSection;
                e.bendDistance = thing.bendDistance;
                SectionClass* extra = nullptr;
                ImportCheckAt(thing.rampExtraSectionPlace, *this, "thing.rampExtraSection", {i},
                              [&] { extra = ProjectSection(*this, thing.rampExtraSection); });
                ChangeType& start = AppendChange(changes);
                start.kind = transition ? _StartMixedDoubleSection : _StartDoubleSection;
                start.section = extra;
                start.bendDistance = thing.bendDistance;
                start.distance = thing.position - thing.bendDistance;
            } else {
                e.kind = transition ? _StartTransition : _NewSection;
            }
            break;
        }
        default:
            ImportCheckAt(thing.whatPlace, *this, "thing.what", {i}, [] { ZV_ASSERT(false, "road thing of unknown kind"); });
        }
    }
    // A transition that no section change follows ends at the road's end with the section before it.
    bool transitionPassed = false;
    // Goes backwards through the entries in the order the things were added, as nothing is sorted
    // yet, and ignores what lies past the road's end. It stops at the last section change; a
    // transition met before that has nothing to lead into. If no section change is found, stop
    // remains at the placeholder.
    size_t stop = 0;
    for (size_t i = changes.entries.size() - 1; i >= 1; --i) {
        const ChangeType& e = changes.entries[i];
        if (e.distance > Length) continue;
        if (IsIn(e.kind, SectionChangeKinds)) {
            stop = i;
            break;
        }
        if (IsIn(e.kind, TransitionStartKinds)) transitionPassed = true;
    }
    if (transitionPassed) {
        // The section is read before the append, which may move the entries.
        SectionClass* section = changes.entries[stop].section;
        ChangeType& closing = AppendChange(changes);
        closing.kind = _NewSection;
        closing.distance = Length;
        closing.section = section;
    }
    // The walk starts at the first change: a stretch starting far before the road's start would be walked
    // in steps too small to change the distance. It starts at the road's start instead, as a crossing's
    // parts do, and one that ends before the road or has no place along it is left out.
    auto addStretch = [&](double start, double end) {
        // A distance that is not a number would compare false with everything and upset the
        // sorting.
        if (!std::isfinite(start) || !std::isfinite(end)) {
            DebugLog(FriendlyName + ": an intersection stretch without a place along the road is left out");
            return;
        }
        // A stretch that ends exactly at 0 is kept. One from -8 to 12 is entered as 0 to 12.
        if (end < 0) return;
        AppendChange(changes) = ChangeType{std::max(start, 0.0), _StartIntersection};
        AppendChange(changes) = ChangeType{end, _EndIntersection};
    };
    const ProjectClass* project = OwningProject();
    // A road without a project simply gets no stretches from this loop.
    for (int32_t i = 1; project && i <= project->GetIntersectionCount(); ++i) {
        const auto* intersection = ZvAs<IntersectionDriveBaseClass>(project->GetIntersection(i));
        if (!intersection || intersection->IsIgnored()) continue;
        for (int32_t k = 1; k <= intersection->RoadCount(); ++k) {
            double start = 0, end = 0;
            // An intersection may touch the road with several of its parts, and each part with a
            // range gives a stretch of its own.
            if (!intersection->GetRoadPartRange(this, k, &start, &end)) continue;
            addStretch(start, end);
        }
    }
    for (size_t i = 1; i < oneRoadIntersections.size(); ++i) {
        const OneRoadIntersectionClass* intersection = oneRoadIntersections[i].get();
        if (!intersection || intersection->IsIgnored()) continue;
        // The extent counts to both sides: at distance 50 with extent 12 the stretch runs from 38
        // to 62.
        const double along = intersection->DistanceAlong, extent = intersection->intersectionExtent;
        addStretch(along - extent, along + extent);
    }
    // The next loop carries the last section along from entry to entry, which is meaningful only
    // in order of distance.
    SortChanges(changes);
    // Skewed bridge ends: the skewed zone reaches as far as the section's width runs under the angle.
    SectionClass* last = nullptr;
    for (size_t i = 1; i < changes.entries.size(); ++i) {
        // A copy, because the append further down may move the entries. The loop also reaches the
        // entries it has added, but their kinds are not bridge starts or ends, so they add nothing
        // more and the loop ends.
        const ChangeType e = changes.entries[i];
        if (e.section &&
            (e.kind == _NewSection || (e.kind >= _StartTransition && e.kind <= _EndMixedDoubleSection)))
            last = e.section;
        if ((e.kind != _StartBridge && e.kind != _EndBridge) || e.angle == 0) continue;
        ZV_ASSERT(last, "a skewed bridge needs a section before it");
        // At 45 degrees and a profile width of 10 the reach is 10. A bridge from 100 to 200 with
        // that angle at both ends then has its start skew end at 110 and its end skew begin at
        // 190.
        const double reach = std::fabs(std::tan(e.angle * std::numbers::pi / 180) * last->ProfileWidth());
        ChangeType& skew = AppendChange(changes);
        skew.angle = e.angle;
        if (e.kind == _StartBridge) {
            skew.kind = _EndSkewAtBridgeStart;
            skew.distance = e.distance + reach;
        } else {
            skew.kind = _StartSkewAtBridgeEnd;
            skew.distance = e.distance - reach;
        }
    }
    // The skew entries were added at the end, and the walk along the road needs them in their
    // places.
    SortChanges(changes);
}

namespace road_changes {

// The changes a step has reached. Apart from the check before it: most steps reach none, and that check
// is then all a step asks.
[[gnu::noinline]] bool ApplyDueChanges(RoadClass& road, RoadConstructionStatusType& s, ChangesType& changes,
                                       TerrainCrossingsType& crossings) {
    // New sections are only staged during this call and s.section keeps its old value, so the
    // section and its start are followed here in locals.
    SectionClass* inForce = s.section;
    double inForceStart = s.sectionStart;
    bool result = false;
    const int32_t count = changes.Count();
    // The first entry after `from` of one of the kinds, or 0.
    auto find = [&](int32_t from, ChangeKindSet kinds) {
        for (int32_t k = from + 1; k <= count; ++k)
            if (IsIn(changes.entries[size_t(k)].kind, kinds)) return k;
        return 0;
    };
    // Handles every change due at one place. Taking over the change's distance moves the step back
    // to it, so later changes wait: a step to 105 with changes at 100 and 103 applies the first,
    // stands at 100, and leaves 103 for another step. Changes at the same distance are applied
    // together.
    while (changes.active && s.distance >= changes.entries[size_t(changes.current)].distance) {
        const ChangeType c = changes.entries[size_t(changes.current)];
        result = true;
        s.changes |= ChangeBit(c.kind);
        s.distance = c.distance;
        switch (c.kind) {
        case _NoChange:
            ZV_ASSERT(false, "unhandled change");
            break;
        case _NewSection:
            // Staged values take effect only in CommitStagedSection, so the old section remains
            // available until then.
            s.stagedSection = c.section;
            s.stagedStart = static_cast<float>(s.distance);
            s.stagedDoubleSection = DoubleSectionStateType{};
            break;
        case _StartBridge:
            s.flags |= _rmBridge;
            // The sign of the angle gives the direction of the skew. An angle of 0 sets no skew
            // flag, and BuildChanges adds no skew limit for it either.
            if (c.angle < 0) s.flags |= _rmSkewNegative | _rmSkewedBridgeStart;
            if (c.angle > 0) s.flags |= _rmSkewPositive | _rmSkewedBridgeStart;
            break;
        case _EndSkewAtBridgeStart:
            // The edge flags are taken from the skew flags, so this comes before the line that
            // clears them.
            AddSkewEdge(s.flags);
            s.flags &= ~(_rmSkewNegative | _rmSkewPositive);
            s.flags |= _rmSkewStartDone;
            break;
        case _StartSkewAtBridgeEnd:
            // At the bridge's end the signs are crossed: a negative angle sets the positive flags
            // and a positive angle the negative ones.
            if (c.angle < 0) s.flags |= _rmSkewEndBegins | _rmSkewPositiveEdge | _rmSkewPositive;
            if (c.angle > 0) s.flags |= _rmSkewEndBegins | _rmSkewNegativeEdge | _rmSkewNegative;
            break;
        case _EndBridge:
            crossings.StartNewOutline();
            // The skew ends together with the bridge, so the edge is marked here before bridge and
            // skew flags are cleared.
            AddSkewEdge(s.flags);
            s.flags &= ~(_rmBridge | _rmSkewNegative | _rmSkewPositive);
            s.flags |= _rmBridgeEnd;
            break;
        case _StartTunnel:
            s.flags |= _rmTunnel;
            break;
        case _EndTunnel:
            crossings.StartNewOutline();
            s.flags &= ~_rmTunnel;
            break;
        case _StartIntersection:
            s.flags |= _rmIntersection;
            break;
        case _EndIntersection:
            crossings.StartNewOutline();
            s.flags &= ~_rmIntersection;
            break;
        // Looks ahead for what the transition leads into. The first new section or double section
        // decides, and other kinds in between, such as bridges, are passed over. Nothing but the
        // double section state and the staged target is written until a target is found.
        case _StartTransition:
        case _EndMixedDoubleSection: {
            bool found = false, tooShort = false;
            for (int32_t k = changes.current + 1; k <= count && !found; ++k) {
                const ChangeType& e = changes.entries[size_t(k)];
                if (e.kind == _NewSection) {
                    // Its stations would all stand where the lanes are merged as one place: there is no
                    // room to blend, and the next section comes in as a plain change.
                    if (c.kind == _StartTransition && e.distance - c.distance < SameStationDistance) {
                        tooShort = true;
                        break;
                    }
                    s.stagedNextSection = e.section;
                    s.stagedEnd = static_cast<float>(e.distance);
                    // A plain transition toward a new section lies in no double section, whatever one
                    // ended before it; only the end of a mixed double section keeps the state in force.
                    if (c.kind == _StartTransition) s.stagedDoubleSection = DoubleSectionStateType{};
                    found = true;
                } else if (e.kind == _StartDoubleSection) {
                    s.stagedNextSection = e.section;
                    s.stagedEnd = static_cast<float>(e.distance);
                    // A double section counts as a target only if its end is listed as well,
                    // because its state is built from both sections. Its length is measured from
                    // the start of this transition, not from the start of the double section.
                    if (const int32_t end = find(k, ChangeBit(_EndDoubleSection))) {
                        const ChangeType& e2 = changes.entries[size_t(end)];
                        s.stagedDoubleSection = road.MakeDoubleSectionState(
                            e.section, e2.section, inForce, static_cast<float>(-e2.bendDistance),
                            static_cast<float>(e2.distance - c.distance));
                        found = true;
                    }
                    break;
                }
            }
            if (tooShort) {
                // The change bit set above is withdrawn, so the caller does not see a transition
                // that was not started.
                s.changes &= ~ChangeBit(c.kind);
                break;
            }
            if (!found) {
                DebugLog("found a transition with no following section");
                s.changes &= ~ChangeBit(c.kind);
                break;
            }
            s.flags |= _rmTransition;
            s.mergeInitialShape = static_cast<float>(c.mergeInitialShape);
            s.mergeFinalShape = static_cast<float>(c.mergeFinalShape);
            if (c.mergeRight) s.flags |= _rmMergeRight;
            // With no section of its own, the transition stages null. CommitStagedSection then
            // leaves the present section in force and relies on the next section found above.
            ZV_ASSERT(!c.section, "a transition carries no section");
            s.stagedSection = c.section;
            s.stagedStart = static_cast<float>(s.distance);
            break;
        }
        case _StartDoubleSection: {
            const int32_t end = find(changes.current, ChangeBit(_EndDoubleSection));
            if (!end) {
                DebugLog("found _StartDoubleSection with no matching _EndDoubleSection");
                s.changes &= ~ChangeBit(c.kind);
                break;
            }
            const ChangeType& e2 = changes.entries[size_t(end)];
            // The section at the end entry becomes the one to blend towards, and the end entry's
            // distance the end of the blend.
            s.stagedNextSection = e2.section;
            s.stagedEnd = static_cast<float>(e2.distance);
            s.flags |= _rmDoubleSection;
            s.stagedSection = c.section;
            s.stagedStart = static_cast<float>(s.distance);
            s.stagedDoubleSection = road.MakeDoubleSectionState(
                c.section, e2.section, s.section, static_cast<float>(-c.bendDistance),
                static_cast<float>(c.distance - inForceStart));
            break;
        }
        case _EndDoubleSection:
            s.stagedSection = c.section;
            s.stagedStart = static_cast<float>(s.distance);
            break;
        case _StartMixedDoubleSection: {
            // Two later entries are needed: the end of the mixed double section, and after it the
            // section change that supplies the third section.
            const int32_t end = find(changes.current, ChangeBit(_EndMixedDoubleSection));
            const int32_t next = end ? find(end, SectionChangeKinds) : 0;
            if (end) {
                s.stagedNextSection = changes.entries[size_t(end)].section;
                s.stagedEnd = static_cast<float>(changes.entries[size_t(end)].distance);
            }
            if (!next) {
                DebugLog("found _StartMixedDoubleSection with no matching _EndMixedDoubleSection");
                // As with a transition, a start without its partners is not reported to the
                // caller.
                s.changes &= ~ChangeBit(c.kind);
                break;
            }
            const ChangeType& e3 = changes.entries[size_t(next)];
            s.flags |= _rmDoubleSection;
            s.stagedSection = c.section;
            s.stagedStart = static_cast<float>(s.distance);
            if (c.mergeRight) s.flags |= _rmMergeRight;
            s.stagedDoubleSection = road.MakeDoubleSectionState(
                c.section, s.section, e3.section, static_cast<float>(c.bendDistance),
                static_cast<float>(c.distance - inForceStart));
            break;
        }
        }
        if (c.section != inForce) {
            inForce = c.section;
            inForceStart = c.distance;
        }
        changes.current += 1;
        // Past the last entry the list is switched off, which keeps current from being used as an
        // index beyond the end.
        if (changes.current > count) changes.active = false;
    }
    return result;
}

} // namespace road_changes

// Called once per station while the model is built. It returns whether a change was applied;
// s.distance may then be smaller than before the call.
bool RoadClass::ApplyChanges(RoadConstructionStatusType& s, ChangesType& changes,
                             TerrainCrossingsType& crossings) {
    s.changes = 0;
    // Flags of this group describe one station only, so they are cleared on each call, even when
    // no change is due.
    s.flags &= ~RoadModelOneShotFlags;
    // Written as a negated comparison, so a distance that is not a number also counts as nothing
    // due.
    if (!changes.active || !(s.distance >= changes.entries[size_t(changes.current)].distance)) return false;
    return road_changes::ApplyDueChanges(*this, s, changes, crossings);
}

// Puts the staged values into force. A null section means a transition: the present section stays
// and a next section must be there. The staged values are not cleared, so another commit without
// new staging repeats them.
void RoadClass::CommitStagedSection(RoadConstructionStatusType& s) {
    if (s.stagedSection)
        s.section = s.stagedSection;
    else
        ZV_ASSERT(s.stagedNextSection, "a section change without a section");
    s.sectionStart = s.stagedStart;
    s.nextSection = s.stagedNextSection;
    s.sectionEnd = s.stagedEnd;
    s.doubleSection = s.stagedDoubleSection;
}
