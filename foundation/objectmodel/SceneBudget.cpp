/*
 * Counts the bytes a scene takes against a limit derived from the size of its file, and refuses
 * with ESceneBudgetError what does not fit. Charge only adds; a SceneMemoryHold also remembers its
 * amount and gives it back when it is released or destroyed. The budget keeps a set of its holds
 * so that it can detach them or pass them on, and its mutex guards the totals and that set. A hold
 * without a budget takes the one from Current, which within a ReadScope is that scope's budget.
 */
#include "foundation/objectmodel/SceneBudget.h"

#include <algorithm>
#include <limits>

#include "platform/DebugLog.h"

namespace {

thread_local SceneMemoryBudget* tReadBudget = nullptr;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// a + b, or the largest value when that does not fit.
int64_t SaturatedSum(int64_t a, int64_t b) {
    // Needs a to be 0 or more, so that kMax - a cannot overflow.
    return b > kMax - a ? kMax : a + b;
}

// count x each, or the largest value when that does not fit (negative factors count as none).
int64_t SaturatedProduct(int64_t count, int64_t each) {
    if (count <= 0 || each <= 0) return 0;
    return count > kMax / each ? kMax : count * each;
}

} // namespace

// With the default rates, 1 MB received gives 256 + 16 = 272 MB; long double keeps the product
// from wrapping before it is capped.
int64_t ImportMemoryBudget::Limit(int64_t receivedBytes) const {
    const long double limit = static_cast<long double>(BaseBytes) +
                              static_cast<long double>(BytesPerFileByte) *
                                  static_cast<long double>(receivedBytes > 0 ? receivedBytes : 0);
    return limit >= static_cast<long double>(kMax) ? kMax : static_cast<int64_t>(limit);
}

SceneMemoryBudget::SceneMemoryBudget(int64_t fileBytes, const ImportMemoryBudget& rates)
    : limit_(rates.Limit(fileBytes)) {}

SceneMemoryBudget::~SceneMemoryBudget() {
    std::lock_guard lock(mutex_);
    // Holds may outlive the budget; once cleared, they do not reach back into it when they are
    // released.
    for (SceneMemoryHold* hold : holds_) {
        hold->budget_ = nullptr;
        hold->bytes_ = 0;
    }
}

int64_t SceneMemoryBudget::Limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

int64_t SceneMemoryBudget::Used() const {
    std::lock_guard lock(mutex_);
    return used_;
}

std::string SceneMemoryBudget::RefusalText(const std::string& what) const {
    const std::string text =
        "the scene needs more memory than its budget of " + std::to_string(limit_ >> 20) + " MB";
    return what.empty() ? text : what + ": " + text;
}

// The caller holds mutex_. A refusal throws before used_ changes, and comparing with the room left
// avoids a sum that could overflow.
void SceneMemoryBudget::Reserve(int64_t more, const std::string& what) {
    if (more <= 0) return;
    if (more > limit_ - used_) {
        const std::string text = RefusalText(what);
        DebugLog("scene refused: " + text);
        throw ESceneBudgetError(text);
    }
    used_ += more;
}

void SceneMemoryBudget::Charge(int64_t bytes, const std::string& what) {
    std::lock_guard lock(mutex_);
    Reserve(bytes, what);
}

void SceneMemoryBudget::ChargeProduct(int64_t count, int64_t bytesEach, const std::string& what) {
    Charge(SaturatedProduct(count, bytesEach), what);
}

void SceneMemoryBudget::TakeOver(SceneMemoryBudget& other) {
    if (&other == this) return;
    // Locks both without deadlock even if two budgets take each other over at once.
    std::scoped_lock lock(mutex_, other.mutex_);
    limit_ = other.limit_;
    used_ = other.used_;
    for (SceneMemoryHold* hold : holds_)
        hold->budget_ = nullptr, hold->bytes_ = 0;
    // These holds keep their amounts, already part of the used_ copied above, so a later release
    // lowers this budget.
    holds_ = std::move(other.holds_);
    for (SceneMemoryHold* hold : holds_)
        hold->budget_ = this;
    other.holds_.clear();
    other.used_ = 0;
}

SceneMemoryBudget* SceneMemoryBudget::Current() {
    return tReadBudget ? tReadBudget : CurrentProjectMemoryBudget();
}

// The outer budget comes back when the scope ends, so reads may nest on a thread.
SceneMemoryBudget::ReadScope::ReadScope(SceneMemoryBudget& budget) : outer_(tReadBudget) {
    tReadBudget = &budget;
}

SceneMemoryBudget::ReadScope::~ReadScope() {
    tReadBudget = outer_;
}

SceneMemoryHold::~SceneMemoryHold() {
    Release();
}

void SceneMemoryHold::Release() {
    SceneMemoryBudget* budget = budget_;
    if (!budget) {
        bytes_ = 0;
        return;
    }
    std::lock_guard lock(budget->mutex_);
    budget->used_ -= bytes_;
    budget->holds_.erase(this);
    budget_ = nullptr;
    bytes_ = 0;
}

// With 90 of 100 used, 30 of them by this hold, setting 35 fits: 60 + 35 = 95. If refused, the
// hold is left empty and its old bytes stay returned.
void SceneMemoryHold::Set(int64_t bytes, const std::string& what) {
    SceneMemoryBudget* budget = budget_ ? budget_ : SceneMemoryBudget::Current();
    if (!budget) {
        bytes_ = std::max<int64_t>(bytes, 0);
        return;
    }
    std::lock_guard lock(budget->mutex_);
    // What was held is given back first: a rebuild takes the place of what it replaces. What was
    // noted while no scene was current was never charged, so there is nothing to give back.
    if (budget_) budget->used_ -= bytes_;
    bytes_ = 0;
    try {
        budget->Reserve(bytes, what);
    } catch (...) {
        budget->holds_.erase(this);
        budget_ = nullptr;
        throw;
    }
    bytes_ = std::max<int64_t>(bytes, 0);
    budget_ = budget;
    budget->holds_.insert(this);
}

// Unlike Set, a refusal leaves what was already held in place.
void SceneMemoryHold::Add(int64_t bytes, const std::string& what) {
    if (bytes <= 0) return;
    SceneMemoryBudget* budget = budget_ ? budget_ : SceneMemoryBudget::Current();
    if (!budget) {
        bytes_ = SaturatedSum(bytes_, bytes);
        return;
    }
    std::lock_guard lock(budget->mutex_);
    budget->Reserve(bytes, what);
    if (!budget_) {
        // What was noted while no scene was current was never charged.
        bytes_ = 0;
        budget_ = budget;
        budget->holds_.insert(this);
    }
    bytes_ += bytes;
}

void SceneMemoryHold::AddProduct(int64_t count, int64_t bytesEach, const std::string& what) {
    Add(SaturatedProduct(count, bytesEach), what);
}
