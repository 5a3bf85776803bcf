/*
 * Runs the traffic lights of an intersection as a ring of phases, or flashes the main lights when
 * there are no phases. Reset comes first: it puts the first phase on green, or sets up the flash
 * steps, and loads the timers. Advance then takes elapsed milliseconds off stateTimer_ and
 * phaseTimer_ and calls Step while a state has run out, and Step calls NextPhase at the end of a
 * phase. Phases, index and timers are shared under lock_, which methods take again while a caller
 * already holds it, so it has to stay recursive.
 */
#include "intersections/TrafficController.h"
#include "platform/StringList.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "foundation/objectmodel/ImportedObject.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionRoads.h"
#include "platform/ZvAssert.h"

ZV_DEFINE_CLASS(TrafficControllerClass, DBObjectClass)

namespace traffic_controller {

// Given in seconds, as the sequencer's steps are, whereas the green flash step below is in
// milliseconds like the timers.
constexpr float kFlashStepSeconds = 2.0f;
constexpr double kGreenFlashStep = 500;
// Whole cycles one call may step through: a step of a few cycles still ends in the right state.
constexpr int32_t kMaxRoundsPerCall = 4;

} // namespace traffic_controller

TrafficControllerClass::TrafficControllerClass(TObject* owner)
    : DBObjectClass(owner), phases_(std::make_unique<TrafficPhaseListClass>(true)) {}

TrafficControllerClass::~TrafficControllerClass() {
    // The phases' widgets live with the approaches: let go of them before the phases go.
    for (int32_t i = 1; i <= phases_->Count(); ++i)
        phases_->Item(i)->DetachLightInputs();
}

IntersectionDriveBaseClass* TrafficControllerClass::Intersection() const {
    return FindOwner<IntersectionDriveBaseClass>();
}

// ---------------------------------------------------------------------------
// Phases

void TrafficControllerClass::NameNewPhase(TrafficPhaseClass& phase) {
    // The new phase is already in the list and counted. With "Phase 1", "Phase 3" and the new one,
    // n starts at 3, one match raises it to 4, and "Phase 4" is free. n grows on every failed try,
    // so the search ends.
    int32_t n = phases_->Count();
    std::string name;
    for (;;) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "Phase %d", n);
        name = buffer;
        int32_t matches = 0;
        for (int32_t i = 1; i <= phases_->Count(); ++i)
            if (phases_->Item(i) != &phase && SameText(phases_->Item(i)->GetName(), name)) ++matches;
        if (matches == 0) break;
        n += matches;
    }
    phase.SetName(name);
}

TrafficPhaseClass* TrafficControllerClass::AddPhase() {
    std::lock_guard guard(lock_);
    std::unique_ptr<TrafficPhaseClass> phase = TrafficPhaseClass::CreateWithSettings(this);
    TrafficPhaseClass* added = phase.get();
    // Added before naming, because NameNewPhase takes its first number from the count. The list
    // owns the phase from here on and the caller gets a plain pointer.
    phases_->Add(phase.release());
    NameNewPhase(*added);
    return added;
}

TrafficPhaseClass* TrafficControllerClass::InsertPhase(int32_t index) {
    std::lock_guard guard(lock_);
    auto phase = std::make_unique<TrafficPhaseClass>(this);
    // Released only after Insert has returned, so a throwing Insert does not leak the phase.
    // Unlike AddPhase, this gives the phase no name.
    phases_->Insert(index, phase.get());
    return phase.release();
}

void TrafficControllerClass::DeletePhase(TrafficPhaseClass* phase) {
    if (!phase) return;
    std::lock_guard guard(lock_);
    phase->DetachLightInputs();
    if (const int32_t i = phases_->IndexOf(phase); i > 0) phases_->Delete(i);
}

void TrafficControllerClass::ExchangePhases(int32_t i, int32_t j) {
    std::lock_guard guard(lock_);
    phases_->Exchange(i, j);
}

int32_t TrafficControllerClass::PhaseCount() {
    std::lock_guard guard(lock_);
    return phases_->Count();
}

TrafficPhaseClass* TrafficControllerClass::Phase(int32_t i) const {
    std::lock_guard guard(lock_);
    return phases_->Item(i);
}

TrafficPhaseClass* TrafficControllerClass::CurrentPhase() const {
    std::lock_guard guard(lock_);
    return currentPhaseIndex_ >= 1 && currentPhaseIndex_ <= phases_->Count()
               ? phases_->Item(currentPhaseIndex_)
               : nullptr;
}

TrafficPhaseClass* TrafficControllerClass::FollowingPhase() const {
    std::lock_guard guard(lock_);
    if (phases_->Count() == 0) return nullptr;
    // Wraps from the last phase to the first; a single phase is therefore its own follower, and
    // index 0 is followed by phase 1.
    return currentPhaseIndex_ + 1 > phases_->Count() ? phases_->Item(1)
                                                     : phases_->Item(currentPhaseIndex_ + 1);
}

void TrafficControllerClass::AddPhase(IZvTrafficPhase*& phase) {
    phase = AddPhase();
}

void TrafficControllerClass::InsertPhase(int32_t index, IZvTrafficPhase*& phase) {
    phase = InsertPhase(index);
}

void TrafficControllerClass::DeletePhase(IZvTrafficPhase*& phase) {
    if (!phase) return;
    auto* object = ZvAs<TrafficPhaseClass>(phase->GetObject());
    std::lock_guard guard(lock_);
    if (!object) return;
    object->DetachLightInputs();
    if (const int32_t i = phases_->IndexOf(object); i > 0) {
        // Cleared before the delete so that the caller's reference never points at a freed phase;
        // a phase not in this list leaves the reference as it is.
        phase = nullptr;
        phases_->Delete(i);
    }
}

void TrafficControllerClass::Phase(int32_t i, IZvTrafficPhase*& phase) {
    phase = Phase(i);
}

// ---------------------------------------------------------------------------
// Times

float TrafficControllerClass::PartTime(SignalTimeType part) {
    if (Override(part)) return OwnPartTime(part);
    return ProjectSignalDefaultTime(this, part);
}

float TrafficControllerClass::CycleTime() {
    const SignalTimeSetType used = ProjectUsedSignalTimes(this);
    float sum = 0;
    // Adds the controller's own or default part times for the parts the project uses, not those of
    // the phases, which CycleLength sums.
    for (SignalTimeType part : {SignalTimeType::_stGreen, SignalTimeType::_stYellow, SignalTimeType::_stRed})
        if (used & SignalTimeBit(part)) sum += PartTime(part);
    return sum;
}

float TrafficControllerClass::CycleLength() {
    std::lock_guard guard(lock_);
    float sum = 0;
    for (int32_t i = 1; i <= phases_->Count(); ++i)
        if (phases_->Item(i)->IsEnabled()) sum += phases_->Item(i)->TotalTime();
    return sum;
}

float TrafficControllerClass::EnabledPartTimeSum(SignalTimeType part) {
    std::lock_guard guard(lock_);
    float sum = 0;
    for (int32_t i = 1; i <= phases_->Count(); ++i)
        if (phases_->Item(i)->IsEnabled()) sum += phases_->Item(i)->PartTime(part);
    return sum;
}

// ---------------------------------------------------------------------------
// Running

void TrafficControllerClass::ApplyFlashStep(const SignalDirectionArrayType& directions,
                                            const SignalCommandArrayType& commands, bool arrowsOff) {
    IntersectionDriveBaseClass* x = Intersection();
    if (!x) return;
    for (int32_t k = 1; k <= x->BoundaryCount(); ++k) {
        IntersectionRoadBoundaryClass& b = x->Boundary(k);
        // Pairs up to the end of the shorter array. The arrows go dark after the pairs, so with
        // arrowsOff a pair that names an arrow is overruled.
        for (size_t i = 0; i < directions.size() && i < commands.size(); ++i)
            b.SetSignal(directions[i], commands[i]);
        if (!arrowsOff) continue;
        for (SignalDirectionType d : {SignalDirectionType::_sdLeftTurn, SignalDirectionType::_sdStraight,
                                      SignalDirectionType::_sdRightTurn})
            b.SetSignal(d, SignalCommandType::_scOff);
    }
}

void TrafficControllerClass::ShowStatesOnDrivepaths() {
    std::lock_guard guard(lock_);
    TrafficPhaseClass* current = CurrentPhase();
    TrafficPhaseClass* following = FollowingPhase();
    // The other phases show their state first, so that on a path shared with the current phase the
    // current one has the last word.
    for (int32_t i = 1; i <= phases_->Count(); ++i)
        if (phases_->Item(i) != current) phases_->Item(i)->ShowStateOnDrivepaths(nullptr);
    if (!current) return;
    // A single phase is its own follower and is left out of the hand-over below; otherwise its
    // paths would stay green through yellow and red.
    current->ShowStateOnDrivepaths(following);
    // What the current phase hands on to the next is still green from it.
    if (current->State() != SignalTimeType::_stGreen && following && following != current)
        for (int32_t i = 1; i <= current->DrivepathCount(); ++i)
            if (following->ContainsDrivepath(current->ReleasedPath(i)))
                current->ReleasedPath(i)->SignalState.store(uint8_t(SignalTimeType::_stGreen));
}

void TrafficControllerClass::Reset() {
    std::lock_guard guard(lock_);
    if (phases_->Count() > 0) {
        for (int32_t i = 1; i <= phases_->Count(); ++i)
            phases_->Item(i)->SetState(SignalTimeType::_stRed, nullptr);
        currentPhaseIndex_ = 1;
        TrafficPhaseClass& first = *phases_->Item(1);
        first.SetState(SignalTimeType::_stGreen, nullptr);
        // The timers count milliseconds down: stateTimer_ to the end of the current light state,
        // phaseTimer_ to the end of the whole phase.
        stateTimer_ = double(first.PartTime(SignalTimeType::_stGreen)) * 1000;
        phaseTimer_ = double(first.TotalTime()) * 1000;
        const float offset = OffsetTime();
        const float cycle = CycleLength();
        // An offset that cannot be reduced by whole cycles (no cycle, or no number) is ignored; a huge one
        // is reduced in one go rather than a cycle at a time.
        if (offset > 0 && std::isfinite(offset) && cycle > 0 && std::isfinite(cycle)) {
            // An offset of 70 s in a 60 s cycle leaves r = 10, and running on by 50 s puts the
            // start 10 s before a new cycle. An exact multiple gives 0, which becomes a whole
            // cycle and so an advance of nothing.
            double r = std::fmod(double(offset), double(cycle));
            if (r <= 0) r = cycle;
            Advance((double(cycle) - r) * 1000);
        }
        return;
    }
    if (!flashSequencer_) flashSequencer_ = std::make_unique<FlashSequencerClass>(this);
    // The sequencer is reused, so steps from an earlier Reset have to go before the two are added.
    flashSequencer_->Clear();
    flashSequencer_->AddStep({SignalDirectionType::_sdMainLight}, {SignalCommandType::_scYellowOn},
                             traffic_controller::kFlashStepSeconds);
    flashSequencer_->AddStep({SignalDirectionType::_sdMainLight}, {SignalCommandType::_scOff},
                             traffic_controller::kFlashStepSeconds);
    flashSequencer_->SetActive(true);
    SignalDirectionArrayType directions;
    SignalCommandArrayType commands;
    float duration = 0;
    flashSequencer_->CurrentStep(directions, commands, duration);
    ApplyFlashStep(directions, commands, true);
    stateTimer_ = double(duration) * 1000;
    // Makes CurrentPhase return null, which sends Step into its flash branch.
    currentPhaseIndex_ = 0;
}

void TrafficControllerClass::NextPhase() {
    currentPhaseIndex_ = currentPhaseIndex_ + 1 > phases_->Count() ? 1 : currentPhaseIndex_ + 1;
    TrafficPhaseClass& phase = *phases_->Item(currentPhaseIndex_);
    phase.SetState(SignalTimeType::_stGreen, nullptr);
    // Added rather than assigned, so time already overrun counts against the new phase: at -300 ms
    // a green of 20 s leaves 19700 ms.
    phaseTimer_ += double(phase.TotalTime()) * 1000;
    stateTimer_ += double(phase.PartTime(SignalTimeType::_stGreen)) * 1000;
}

bool TrafficControllerClass::Step() {
    TrafficPhaseClass* P = CurrentPhase();
    if (!P) {
        if (!flashSequencer_ || !flashSequencer_->Active()) return false;
        SignalDirectionArrayType directions;
        SignalCommandArrayType commands;
        float duration = 0;
        flashSequencer_->NextStep(directions, commands, duration);
        ApplyFlashStep(directions, commands, false);
        stateTimer_ += double(duration) * 1000;
        return true;
    }
    TrafficPhaseClass* F = FollowingPhase();
    // Starts each state as lit, so that the first green-flash interval in Advance, which is dark,
    // registers as a change.
    flashFlag_ = true;
    const float yellow = P->PartTime(SignalTimeType::_stYellow);
    const float red = P->PartTime(SignalTimeType::_stRed);
    switch (P->State()) {
    case SignalTimeType::_stGreen:
        // Parts without time are passed over. Even with no red time the phase is set to red before
        // the next one starts, so it does not stay green.
        if (yellow > 0) {
            P->SetState(SignalTimeType::_stYellow, F);
            stateTimer_ += double(yellow) * 1000;
        } else if (red > 0) {
            P->SetState(SignalTimeType::_stRed, F);
            stateTimer_ += double(red) * 1000;
        } else {
            P->SetState(SignalTimeType::_stRed, F);
            NextPhase();
        }
        break;
    case SignalTimeType::_stYellow:
        P->SetState(SignalTimeType::_stRed, F);
        if (red > 0)
            stateTimer_ += double(red) * 1000;
        else
            NextPhase();
        break;
    default:
        NextPhase();
        break;
    }
    return true;
}

void TrafficControllerClass::Advance(double dt) {
    // Such a step would leave the timers beyond every later step.
    if (!std::isfinite(dt)) return;
    std::lock_guard guard(lock_);
    stateTimer_ -= dt;
    phaseTimer_ -= dt;
    if (TrafficPhaseClass* P = CurrentPhase()) {
        TrafficPhaseClass* F = FollowingPhase();
        const double leadin = double(F->PartTime(SignalTimeType::_stLeadinRedAmber)) * 1000;
        // A current phase implies a non-empty list, so F is not null here. A lead-in of 1.5 s
        // shows once less than 1500 ms of the current phase remain.
        if (phaseTimer_ > 0 && leadin > 0 && leadin > phaseTimer_) F->ShowLeadin();
        const double m = double(P->PartTime(SignalTimeType::_stGreenFlashing)) * 1000;
        if (stateTimer_ > 0 && P->State() == SignalTimeType::_stGreen && stateTimer_ < m) {
            // Counted in a double: a flashing time set through the interface may exceed every integer.
            const double k = std::floor((m - stateTimer_) / traffic_controller::kGreenFlashStep);
            // With 3 s of flashing and 2900 ms left, k is 0 and the light goes dark; at 2400 ms k
            // is 1 and it is lit again. ShowGreenFlash is called only when that changes.
            const bool lit = std::fmod(k, 2.0) == 1;
            if (lit != flashFlag_) {
                flashFlag_ = lit;
                P->ShowGreenFlash(lit, F);
            }
        }
    }
    // Times of zero or below would step for ever, and tiny ones nearly so: a full round of steps that gains
    // no time ends the call, and so does the last allowed round; the time still owed is then dropped, so
    // that one call never costs more than a bounded number of states.
    const int32_t round = 3 * phases_->Count() + 2;
    double before = 0;
    for (int32_t rounds = 0; stateTimer_ < 0; ++rounds) {
        if (rounds == traffic_controller::kMaxRoundsPerCall || (rounds > 0 && !(stateTimer_ > before))) {
            // stateTimer_ is negative here, so this moves phaseTimer_ forward by the dropped time
            // and keeps the two in step: -5000 and 15000 become 0 and 20000.
            phaseTimer_ -= stateTimer_;
            stateTimer_ = 0;
            return;
        }
        before = stateTimer_;
        // A round allows three states for each phase and 2 more; with no phases the 2 cover the
        // pair of flash steps. Two phases give 8 steps a round, so one call takes at most 32.
        for (int32_t i = 0; i < round && stateTimer_ < 0; ++i)
            if (!Step()) return;
    }
}

// ---------------------------------------------------------------------------
// Scene file

void TrafficControllerClass::Renumber() {
    DBObjectClass::Renumber();
    std::lock_guard guard(lock_);
    for (int32_t i = 1; i <= phases_->Count(); ++i) {
        phases_->Item(i)->SetIndex(i);
        phases_->Item(i)->Renumber();
    }
}

void TrafficControllerClass::Export(ExportClass& e) {
    e.WriteNumber("offsetTime", OffsetTime());
    own_.Export(e);
    std::lock_guard guard(lock_);
    // Phases are written in list order and ImportField appends them as they come, so the order
    // survives the file.
    for (int32_t i = 1; i <= phases_->Count(); ++i)
        e.WriteObject("phase", *phases_->Item(i));
}

std::unique_ptr<DBObjectClass> TrafficControllerClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                             ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* c = ZvAs<TrafficControllerClass>(copy.get());
    if (!c) return copy;
    // Timers, current index and flash sequencer are not copied here, so the copy needs its own
    // Reset before it runs.
    c->offsetTime_.store(offsetTime_.load());
    c->own_.CopyFrom(own_);
    std::lock_guard guard(lock_);
    for (int32_t i = 1; i <= phases_->Count(); ++i) {
        auto phase = phases_->Item(i)->Clone(c, referencesAsIndices, nullptr);
        c->phases_->Add(phase.release());
    }
    return copy;
}

bool TrafficControllerClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                         ImportVariantClass& value) {
    if (name == "offsetTime") {
        offsetTime_.store(float(value.AsDouble()));
        return true;
    }
    if (own_.ImportField(name, value)) return true;
    if (name == "phase") {
        std::unique_ptr<TrafficPhaseClass> phase = TakeImportedObject<TrafficPhaseClass>(value, this);
        std::lock_guard guard(lock_);
        phases_->Add(phase.release());
        return true;
    }
    return DBObjectClass::ImportField(name, indices, value);
}

void TrafficControllerClass::AfterLoad() {
    DBObjectClass::AfterLoad();
    std::lock_guard guard(lock_);
    for (int32_t i = 1; i <= phases_->Count(); ++i)
        phases_->Item(i)->AfterLoad();
}

void* TrafficControllerClass::GetInterface(const TGUID& iid) {
    // Each interface is a separate base that may have its own address, so the cast has to name it
    // before the pointer becomes void*.
    if (iid == IZvSignalTiming::IID) return static_cast<IZvSignalTiming*>(this);
    if (iid == IZvTrafficController::IID) return static_cast<IZvTrafficController*>(this);
    return DBObjectClass::GetInterface(iid);
}
