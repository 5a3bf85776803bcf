/*
 * Checks the table of road-making faults against a second copy written out here, and the log in
 * which an intersection records how its making went. The log's state is its failed flag, its
 * ignored flag and its lines of text, and the tests follow how each call changes the three
 * together. A new log starts as failed with one status line. Reset clears both the failure and the
 * lines, after which each AddFault marks the log failed and appends a line built from the fault's
 * title in the table. SetIgnored and Assign are then tested on logs brought into a known state
 * this way.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "alignment/curves/CurveBasics.h"
#include "intersections/IntersectionMakeLog.h"
#include "platform/ZvAssert.h"

namespace makelogtest {
// One row of the expected table. The index is written out because it cannot be worked out from the
// code: codes run in groups with gaps, so index 16 is 20115 while index 17 is 20200.
struct Entry {
    int index;
    int32_t code;
    const char* title;
    const char* message;
};

// Written out again from the fault list users know, not copied from the code.
const Entry Expected[] = {
    {0, 20000, "", ""},
    {1, 20100, "First section cannot be a Transition",
     "The first section of your road is a Transition section.  A Road must have a fixed, single Section "
     "profile at each end."},
    {2, 20101, "First section cannot be a Double Section",
     "The first section of your road is a double section.  A Road must have a fixed, single Section profile "
     "at each end."},
    {3, 20102, "Road finishes within Transition",
     "The final section before the end of your road is a Transition section.  A Road cannot be well defined "
     "unless it has a fixed, single Section profile at each end."},
    {4, 20103, "Carriageway count Mismatch",
     "There are mixed single-carriageway and double-carriageway Sections.  You need to construct separate "
     "Roads if you really want to achieve this."},
    {5, 20104, "Consecutive Transitions",
     "There are consecutive Transition Sections.  The Road shape cannot be determined in this case."},
    {6, 20105, "Under-constrained Double Section",
     "There is a Mixed Double Section (Transition Section + Non-Transition Section) preceded by another "
     "Transition Section.  The road shape cannot be determined in this case."},
    {7, 20106, "Over-constrained Double Section",
     "There is a Double Section that specifies two Non-Transition Sections.  In this case, a Transition "
     "Section must be placed in front of the Double Section."},
    {8, 20107, "Width before Mixed Double Section",
     "The Section before the Mixed Double Section is not suitable.  Each carriageway width cannot be wider "
     "than the corresponding width in the Mixed Double Section."},
    {9, 20108, "Final width after Double Section",
     "The Section following the Mixed Double Section is not suitable.  Each carriageway width cannot be "
     "wider than the corresponding width in the Mixed Double Section."},
    {10, 20109, "Approach to Double Section",
     "The approach to the Double Section is not suitable.  Each carriageway width cannot be wider than the "
     "corresponding width in the \"Prior Section\" of the Double Section."},
    {11, 20110, "Double Section widths",
     "The Sections of the Double Section are not suitable.  Each carriageway width of the \"Primary "
     "Section\" cannot be wider than the corresponding width in the \"Prior Section\"."},
    {12, 20111, "Section Change within Double Section",
     "Another Section Change lies within the Double Section.  Remember that this Double Section is angled "
     "towards the end of the road."},
    {13, 20112, "Section Change within Double Section",
     "Another Section Change lies within the Double Section.  Remember that this Double Section is angled "
     "towards the start of the road."},
    {14, 20113, "Section Change within Bridge Start",
     "The Section Change lies within the angled start region of a Bridge.  Move the Section change or set "
     "the start angle of the Bridge to 0."},
    {15, 20114, "Section Change within Bridge End",
     "The Section Change lies within the angled end region of a Bridge.  Move the Section change or set the "
     "end angle of the Bridge to 0."},
    {16, 20115, "Invalid Bend Distance",
     "The \"Bend Distance\" is too large for the chosen Sections.  Reduce the value so that a valid Road can "
     "be constructed."},
    {17, 20200, "Bridge Start overlaps Transition",
     "The angled start region of the Bridge overlaps a Transition region.  Move the transition or set the "
     "start angle of the Bridge to 0."},
    {18, 20201, "Bridge End overlaps Transition",
     "The angled end region of the Bridge overlaps a Transition region.  Move the transition or set the end "
     "angle of the Bridge to 0."},
    {19, 20202, "Bridge overlaps another Bridge",
     "The Bridge overlaps another Bridge.  I can't believe we let you do that!"},
    {20, 20301, "Tunnel overlaps a Bridge",
     "The Tunnel overlaps a Bridge.  Sorry, that configuration is not currently supported."},
    {21, 20400, "Invalid Intersection",
     "A valid intersection could not be determined using the parameters and geometry specified."},
    {22, 20401, "Onramp Intruding into Intersection",
     "There is an onramp attached to \"%s\" within the intersection."},
    {23, 20402, "Offramp Intruding into Intersection",
     "There is an offramp attached to \"%s\" within the intersection."},
    {24, 20403, "Bridge Intruding into Intersection",
     "There is an bridge along \"%s\" that lies within the intersection."},
    {25, 20404, "Tunnel Intruding into Intersection",
     "There is an tunnel along \"%s\" that lies within the intersection."},
    {26, 20405, "Intersection Starts within Transition",
     "The intersection starts within a Section Transition region of road \"%s\"."},
    {27, 20406, "Intersection Finishes within Transition",
     "The intersection finishes within a Section Transition region of road \"%s\"."},
    {28, 20407, "Onramp attachment point within Intersection",
     "An intersection cannot extend all the way to the end of an Onramp."},
    {29, 20408, "Offramp attachment point within Intersection",
     "An intersection cannot extend all the way to the start of an Offramp."},
    {30, 20409, "Road heights mismatch",
     "All roads within a single intersection must have a similar height."},
    {31, 20410, "Too many exits",
     "For clarity and internal efficiency, there is a limit imposed on the number of exit points allowed for "
     "a single intersection."},
    {32, 20411, "Invalid Intersection",
     "Encountered difficulties constructing the intersection.  Try increasing the Intersection Size."},
    {33, 20412, "Status Unknown",
     "This intersection was ignored.  Now it needs to be reconstructed in order to determine its current "
     "status."},
    {34, 20413, "No attempts to build this intersection yet",
     "Click the \"Rebuild\" button to build the intersection."},
};

// Returns the lines by value, so a test can compare the whole list at once, its order and length
// included.
std::vector<std::string> LinesOf(const IntersectionMakeLogClass& log) {
    return log.Lines().Strings;
}
} // namespace makelogtest
using namespace makelogtest;

// Compares position, code, title and message of each fault. Inserting or moving an entry in the
// table shifts the ones behind it and shows up here as a run of mismatches.
TEST(IntersectionMakeLog, FaultTableEntryByEntry) {
    // Must stop the test on a mismatch, because the loop uses the indices 0 to 34 on the table
    // without checking them again.
    ASSERT_EQ(std::size(Expected), RoadmakingCrimeDetails.size());
    for (const Entry& e : Expected) {
        SCOPED_TRACE(e.index);
        const RoadmakingCrimeDetailsType& d = RoadmakingCrimeDetails[e.index];
        EXPECT_EQ(d.Code, e.code);
        EXPECT_EQ(d.Title, e.title);
        EXPECT_EQ(d.Message, e.message);
    }
    // A set keeps one of each value, so its size equals the table's only if no code occurs twice.
    std::set<int32_t> codes;
    for (const auto& d : RoadmakingCrimeDetails)
        codes.insert(d.Code);
    EXPECT_EQ(codes.size(), RoadmakingCrimeDetails.size()) << "codes are unique";
    // The codes go from 20202 straight to 20301; 20300 belongs to no fault.
    EXPECT_EQ(codes.count(20300), 0u);
}

// Callers pass these constants to AddFault as plain indices. If the table is reordered without
// them, a fault would be logged under another fault's title, which this test catches through the
// code.
TEST(IntersectionMakeLog, NamedIndicesPointAtTheirEntries) {
    const std::pair<uint8_t, int32_t> named[] = {
        {rcInvalidIntersection, 20400},
        {rcOnrampIntruding, 20401},
        {rcOfframpIntruding, 20402},
        {rcBridgeIntruding, 20403},
        {rcTunnelIntruding, 20404},
        {rcOnrampAttachmentInside, 20407},
        {rcOfframpAttachmentInside, 20408},
        {rcRoadHeightsMismatch, 20409},
        {rcTooManyExits, 20410},
        {rcConstructionDifficulties, 20411},
        {rcStatusUnknown, 20412},
        {rcNoAttemptsYet, 20413},
    };
    // The index is a uint8_t, which a stream would print as a character, hence the int in the
    // message.
    for (const auto& [index, code] : named)
        EXPECT_EQ(RoadmakingCrimeDetails[index].Code, code) << int(index);
}

// Counting as failed from the start keeps an intersection that was never built from passing for a
// good one. The line ends in a space because it is the title, a space and an empty text.
TEST(IntersectionMakeLog, NewLogHasNotSucceeded) {
    IntersectionMakeLogClass log;
    EXPECT_TRUE(log.Failed);
    EXPECT_FALSE(log.Ignored);
    EXPECT_EQ(LinesOf(log), std::vector<std::string>{"No attempts to build this intersection yet "});
}

// A line is the fault's title, then the road's name in brackets if a road is given, then a space
// and the text. The longer message from the table does not appear. With the road and "at 12.5",
// the bridge fault gives: Bridge Intruding into Intersection (Road="Main Street") at 12.5.
TEST(IntersectionMakeLog, FaultLines) {
    CurveBasicsClass road(nullptr);
    road.FriendlyName = "Main Street";
    struct Case {
        uint8_t index;
        // Null leaves out the whole bracketed part, not just the name.
        const CurveBasicsClass* road;
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {rcInvalidIntersection, nullptr, "", "Invalid Intersection "},
        {rcOnrampIntruding, &road, "", "Onramp Intruding into Intersection (Road=\"Main Street\") "},
        {rcBridgeIntruding, &road, "at 12.5",
         "Bridge Intruding into Intersection (Road=\"Main Street\") at 12.5"},
        {rcTooManyExits, nullptr, "17 exits", "Too many exits 17 exits"},
        // The message's "%s" is not a format here: the text goes in unchanged.
        {rcConstructionDifficulties, nullptr, "%s %d", "Invalid Intersection %s %d"},
    };
    for (const Case& c : cases) {
        IntersectionMakeLogClass log;
        // Removes the status line and the failed flag of a new log, so that what is checked below
        // can only come from AddFault.
        log.Reset();
        log.AddFault(c.index, c.road, c.text);
        EXPECT_TRUE(log.Failed);
        EXPECT_EQ(LinesOf(log), std::vector<std::string>{c.line});
    }
}

// Faults are kept in the order they were added, not by code: 20409 stands before 20400 here. The
// second Reset shows that a used log returns to the same empty, succeeded state as after the
// first.
TEST(IntersectionMakeLog, ResetAndFaultsInOrder) {
    IntersectionMakeLogClass log;
    log.Reset();
    EXPECT_FALSE(log.Failed);
    EXPECT_TRUE(LinesOf(log).empty());
    log.AddFault(rcRoadHeightsMismatch, nullptr, "a");
    log.AddFault(rcInvalidIntersection, nullptr, "b");
    EXPECT_TRUE(log.Failed);
    EXPECT_EQ(LinesOf(log), (std::vector<std::string>{"Road heights mismatch a", "Invalid Intersection b"}));
    log.Reset();
    EXPECT_FALSE(log.Failed);
    EXPECT_TRUE(LinesOf(log).empty());
}

// RoadmakingCrimeCount is the first index refused and the one below it the last accepted; 255 is
// the largest value the index type holds. The index has to be checked before anything is changed,
// as a refused fault must leave neither a line nor the failed flag behind.
TEST(IntersectionMakeLog, IndexOutsideTheTableIsAnAssertion) {
    IntersectionMakeLogClass log;
    // Starts from a succeeded, empty log, since on a new one the failed flag would already be set
    // and a partial change could go unnoticed.
    log.Reset();
    EXPECT_THROW(log.AddFault(RoadmakingCrimeCount, nullptr, ""), EAssertionFailed);
    EXPECT_THROW(log.AddFault(255, nullptr, ""), EAssertionFailed);
    EXPECT_FALSE(log.Failed);
    EXPECT_TRUE(LinesOf(log).empty());
    EXPECT_NO_THROW(log.AddFault(RoadmakingCrimeCount - 1, nullptr, ""));
}

// Covers the three paths through SetIgnored: no change of value, setting a log aside, and taking
// it back. Only the last one touches the failed flag and the lines.
TEST(IntersectionMakeLog, Ignoring) {
    // Setting the value it already has changes nothing, not even the lines.
    IntersectionMakeLogClass log;
    log.SetIgnored(false);
    EXPECT_TRUE(log.Failed);
    EXPECT_EQ(LinesOf(log), std::vector<std::string>{"No attempts to build this intersection yet "});

    // Setting it aside keeps what the log said.
    log.Reset();
    log.AddFault(rcTooManyExits, nullptr, "x");
    log.SetIgnored(true);
    EXPECT_TRUE(log.Ignored);
    EXPECT_TRUE(log.Failed);
    EXPECT_EQ(LinesOf(log), std::vector<std::string>{"Too many exits x"});
    // Repeating the call must not add a line or alter the flags.
    log.SetIgnored(true);
    EXPECT_EQ(LinesOf(log), std::vector<std::string>{"Too many exits x"});

    // Taking a succeeded log back leaves it failed, with the one status line.
    IntersectionMakeLogClass succeeded;
    succeeded.Reset();
    succeeded.SetIgnored(true);
    // Being ignored is kept apart from having failed, so a succeeded log that is set aside still
    // reads as succeeded.
    EXPECT_FALSE(succeeded.Failed);
    EXPECT_TRUE(LinesOf(succeeded).empty());
    // The earlier success is not restored. The log now reads as a status-unknown fault with no
    // text, so the intersection has to be built again before it counts as succeeded.
    succeeded.SetIgnored(false);
    EXPECT_FALSE(succeeded.Ignored);
    EXPECT_TRUE(succeeded.Failed);
    EXPECT_EQ(LinesOf(succeeded), std::vector<std::string>{"Status Unknown "});
}

// Copies twice into the same log, first from a failed and ignored source, then from a succeeded
// one. Both are needed: a new log is failed anyway, so only the second copy shows that the failed
// flag is carried over.
TEST(IntersectionMakeLog, AssignCopiesEverything) {
    IntersectionMakeLogClass source;
    source.Reset();
    source.AddFault(rcInvalidIntersection, nullptr, "one");
    source.AddFault(rcTooManyExits, nullptr, "two");
    // Set last, so the source differs from a new log in its ignored flag as well as its lines.
    source.SetIgnored(true);

    IntersectionMakeLogClass clone;
    clone.Assign(source);
    EXPECT_TRUE(clone.Ignored);
    EXPECT_TRUE(clone.Failed);
    EXPECT_EQ(LinesOf(clone), LinesOf(source));

    // A copy, not a share.
    source.Reset();
    // The source has just been emptied. Two lines left here mean that the clone holds its own
    // list.
    EXPECT_EQ(LinesOf(clone).size(), 2u);

    IntersectionMakeLogClass loaded;
    loaded.Reset();
    // Assigning replaces what the clone held: both flags drop back to false and the two old lines
    // go, with nothing merged.
    clone.Assign(loaded);
    EXPECT_FALSE(clone.Ignored);
    EXPECT_FALSE(clone.Failed);
    EXPECT_TRUE(LinesOf(clone).empty());
}
