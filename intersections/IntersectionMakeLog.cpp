/*
 * Keeps the texts and codes of the construction faults, and the log in which an intersection
 * records the ones it meets. A fault is named by its position in the table, not by its code:
 * position 0 is the blank entry, and position 21 holds code 20400. The order of the rows therefore
 * has to agree with the rc constants, and a new row in the middle shifts those after it. AddFault
 * turns a position into a line and marks the log as failed; Reset is what takes that mark away
 * again before a new attempt.
 */
#include "intersections/IntersectionMakeLog.h"

#include "alignment/curves/CurveBasics.h"
#include "platform/ZvAssert.h"

// Editors show the messages and codes; the titles go into the log lines. Two blanks after
// full stops and the repeated titles are the texts users know.
const std::array<RoadmakingCrimeDetailsType, RoadmakingCrimeCount> RoadmakingCrimeDetails = {{
    {"", "", 20000},
    {"First section cannot be a Transition",
     "The first section of your road is a Transition section.  A Road must have a fixed, single Section "
     "profile at each end.",
     20100},
    {"First section cannot be a Double Section",
     "The first section of your road is a double section.  A Road must have a fixed, single Section profile "
     "at each end.",
     20101},
    {"Road finishes within Transition",
     "The final section before the end of your road is a Transition section.  A Road cannot be well defined "
     "unless it has a fixed, single Section profile at each end.",
     20102},
    {"Carriageway count Mismatch",
     "There are mixed single-carriageway and double-carriageway Sections.  You need to construct separate "
     "Roads if you really want to achieve this.",
     20103},
    {"Consecutive Transitions",
     "There are consecutive Transition Sections.  The Road shape cannot be determined in this case.", 20104},
    {"Under-constrained Double Section",
     "There is a Mixed Double Section (Transition Section + Non-Transition Section) preceded by another "
     "Transition Section.  The road shape cannot be determined in this case.",
     20105},
    {"Over-constrained Double Section",
     "There is a Double Section that specifies two Non-Transition Sections.  In this case, a Transition "
     "Section must be placed in front of the Double Section.",
     20106},
    {"Width before Mixed Double Section",
     "The Section before the Mixed Double Section is not suitable.  Each carriageway width cannot be wider "
     "than the corresponding width in the Mixed Double Section.",
     20107},
    {"Final width after Double Section",
     "The Section following the Mixed Double Section is not suitable.  Each carriageway width cannot be "
     "wider than the corresponding width in the Mixed Double Section.",
     20108},
    {"Approach to Double Section",
     "The approach to the Double Section is not suitable.  Each carriageway width cannot be wider than the "
     "corresponding width in the \"Prior Section\" of the Double Section.",
     20109},
    {"Double Section widths",
     "The Sections of the Double Section are not suitable.  Each carriageway width of the \"Primary "
     "Section\" cannot be wider than the corresponding width in the \"Prior Section\".",
     20110},
    {"Section Change within Double Section",
     "Another Section Change lies within the Double Section.  Remember that this Double Section is angled "
     "towards the end of the road.",
     20111},
    {"Section Change within Double Section",
     "Another Section Change lies within the Double Section.  Remember that this Double Section is angled "
     "towards the start of the road.",
     20112},
    {"Section Change within Bridge Start",
     "The Section Change lies within the angled start region of a Bridge.  Move the Section change or set "
     "the start angle of the Bridge to 0.",
     20113},
    {"Section Change within Bridge End",
     "The Section Change lies within the angled end region of a Bridge.  Move the Section change or set the "
     "end angle of the Bridge to 0.",
     20114},
    {"Invalid Bend Distance",
     "The \"Bend Distance\" is too large for the chosen Sections.  Reduce the value so that a valid Road can "
     "be constructed.",
     20115},
    {"Bridge Start overlaps Transition",
     "The angled start region of the Bridge overlaps a Transition region.  Move the transition or set the "
     "start angle of the Bridge to 0.",
     20200},
    {"Bridge End overlaps Transition",
     "The angled end region of the Bridge overlaps a Transition region.  Move the transition or set the end "
     "angle of the Bridge to 0.",
     20201},
    {"Bridge overlaps another Bridge",
     "The Bridge overlaps another Bridge.  I can't believe we let you do that!", 20202},
    // There never was a 20300.
    {"Tunnel overlaps a Bridge",
     "The Tunnel overlaps a Bridge.  Sorry, that configuration is not currently supported.", 20301},
    {"Invalid Intersection",
     "A valid intersection could not be determined using the parameters and geometry specified.", 20400},
    {"Onramp Intruding into Intersection", "There is an onramp attached to \"%s\" within the intersection.",
     20401},
    {"Offramp Intruding into Intersection", "There is an offramp attached to \"%s\" within the intersection.",
     20402},
    {"Bridge Intruding into Intersection",
     "There is an bridge along \"%s\" that lies within the intersection.", 20403},
    {"Tunnel Intruding into Intersection",
     "There is an tunnel along \"%s\" that lies within the intersection.", 20404},
    {"Intersection Starts within Transition",
     "The intersection starts within a Section Transition region of road \"%s\".", 20405},
    {"Intersection Finishes within Transition",
     "The intersection finishes within a Section Transition region of road \"%s\".", 20406},
    {"Onramp attachment point within Intersection",
     "An intersection cannot extend all the way to the end of an Onramp.", 20407},
    {"Offramp attachment point within Intersection",
     "An intersection cannot extend all the way to the start of an Offramp.", 20408},
    {"Road heights mismatch", "All roads within a single intersection must have a similar height.", 20409},
    {"Too many exits",
     "For clarity and internal efficiency, there is a limit imposed on the number of exit points allowed "
     "for a single intersection.",
     20410},
    {"Invalid Intersection",
     "Encountered difficulties constructing the intersection.  Try increasing the Intersection Size.", 20411},
    {"Status Unknown",
     "This intersection was ignored.  Now it needs to be reconstructed in order to determine its current "
     "status.",
     20412},
    {"No attempts to build this intersection yet", "Click the \"Rebuild\" button to build the intersection.",
     20413},
}};

// A new log starts out failed, with one line saying that nothing has been built yet. An
// intersection that was never made therefore cannot pass for a good one; the state lasts until
// Reset.
IntersectionMakeLogClass::IntersectionMakeLogClass() {
    AddFault(rcNoAttemptsYet, nullptr, "");
}

// Leaves the log as a successful make would: no lines and not failed. Ignored is kept, since it
// does not depend on the outcome of an attempt.
void IntersectionMakeLogClass::Reset() {
    lines_.Clear();
    Failed = false;
}

void IntersectionMakeLogClass::SetIgnored(bool value) {
    // Setting the same value again must not touch the log. Without this, a repeated false would
    // wipe the result of a finished make and replace it with the unknown status.
    if (Ignored == value) return;
    Ignored = value;
    // Whatever the log said before the intersection was set aside no longer holds.
    if (!value) {
        // The old lines go first, so the unknown status stands alone. AddFault then sets Failed,
        // whatever the result was before. Going the other way, to ignored, leaves both the lines
        // and Failed as they are.
        lines_.Clear();
        AddFault(rcStatusUnknown, nullptr, "");
    }
}

// Marks the log as failed and adds one line, made of the table's title, the road's name if there
// is a road, and the text. Calls add up, so several faults of one attempt appear in the order they
// were found. The longer message and the code from the table do not go into the line.
void IntersectionMakeLogClass::AddFault(uint8_t index, const CurveBasicsClass* road,
                                        const std::string& text) {
    // The index is unsigned, so the upper bound is the one check needed before it is used on the
    // table.
    ZV_ASSERT(index < RoadmakingCrimeCount, "Fault index out of range");
    Failed = true;
    // For a road named A1 and the text "no crossings", an invalid intersection reads: Invalid
    // Intersection (Road="A1") no crossings. The name is copied into the line, so the log does not
    // hold on to the road. An empty text without a road leaves the title with a blank after it.
    const std::string detail = road ? "(Road=\"" + road->FriendlyName + "\") " + text : text;
    lines_.Add(RoadmakingCrimeDetails[index].Title + " " + detail);
}

// Takes over the finished lines directly, not through AddFault, which would put a title in front
// of them a second time and set Failed even where the other log had succeeded. What this log held
// before is replaced, not added to.
void IntersectionMakeLogClass::Assign(const IntersectionMakeLogClass& other) {
    Ignored = other.Ignored;
    Failed = other.Failed;
    lines_.Strings = other.lines_.Strings;
}
