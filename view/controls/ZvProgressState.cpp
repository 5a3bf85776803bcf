/*
 * Counts the sections and the percent of a long operation and turns them into the fraction and bar
 * position that a display draws; the recorder moves the same counters and logs its calls as text.
 */
#include "view/controls/ZvProgressState.h"

#include "platform/ZvAssert.h"
#include "view/controls/EditorConstraints.h"

#include <algorithm>
#include <cmath>

void TZvProgressState::Start(int32_t sections) {
    Total = sections;
    Current = 0;
    iProgress = 0;
}

void TZvProgressState::NextSection() {
    ++Current;
    ZV_ASSERT(Current <= Total, "Assertion failure");
    iProgress = 0;
}

void TZvProgressState::AddSection() {
    ++Total;
    NextSection();
}

bool TZvProgressState::SetPercent(double percent) {
    return SetProgress(RoundHalfEven(percent));
}

bool TZvProgressState::SetProgress(int32_t value) {
    if (value == iProgress) return false;
    iProgress = value;
    return true;
}

double TZvProgressState::OverallFraction() const {
    if (Total <= 0) return 0.0;
    // Finished sections plus the share of the current one: section 2 of 4 at 50 gives (2 - 1 +
    // 0.5) / 4 = 0.375. Before the first section Current is 0 and the result is negative.
    return (Current - 1 + iProgress / 100.0) / Total;
}

int32_t TZvProgressState::OverallBarPosition() const {
    return std::clamp(RoundHalfEven(OverallFraction() * 100.0), 0, 100);
}

void TZvProgressRecorder::Start(const std::string& title, int32_t sections) {
    State.Start(sections);
    Title = title;
    Caption = " ";
    showing_ = true;
    Calls.push_back("Start " + title + " " + std::to_string(sections));
}

void TZvProgressRecorder::NextSection(const std::string& caption) {
    // Logged before the counters move, so a call that fails the assertion is still on record.
    Calls.push_back("NextSection " + caption);
    State.NextSection();
    Caption = caption;
}

void TZvProgressRecorder::AddSection(const std::string& caption) {
    Calls.push_back("AddSection " + caption);
    State.AddSection();
    Caption = caption;
}

void TZvProgressRecorder::SetPercent(double percent) {
    State.SetPercent(percent);
    Calls.push_back("SetPercent " + std::to_string(State.iProgress));
}

void TZvProgressRecorder::Finish() {
    showing_ = false;
    Calls.push_back("Finish");
}
