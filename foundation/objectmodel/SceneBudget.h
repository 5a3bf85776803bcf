#pragma once
// Scenes come from the network: what a scene's content makes the program allocate, from reading
// through generation to its first frames, is charged to one memory budget before it is allocated.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>

#include "foundation/objectmodel/Import.h"

// A scene that needs more memory than its budget. The message names what asked for it.
class ESceneBudgetError : public EImportError {
public:
    using EImportError::EImportError;
};

class SceneMemoryHold;

// What the program needs whatever the scene, the ground grid at its fixed capacity and the views, is
// its own and is not charged: the budget is for what the content makes.
class SceneMemoryBudget {
public:
    // The limit for a file of fileBytes: the base and the share per file byte of the reader.
    explicit SceneMemoryBudget(int64_t fileBytes = 0, const ImportMemoryBudget& rates = {});
    ~SceneMemoryBudget();
    SceneMemoryBudget(const SceneMemoryBudget&) = delete;
    SceneMemoryBudget& operator=(const SceneMemoryBudget&) = delete;

    int64_t Limit() const;
    // What the charges and the holds take together.
    int64_t Used() const;

    // Counts bytes for as long as the budget lives; raises ESceneBudgetError naming what when
    // they do not fit.
    void Charge(int64_t bytes, const std::string& what);
    // bytesEach times count, checked as a product.
    void ChargeProduct(int64_t count, int64_t bytesEach, const std::string& what);

    // Takes over other's limit, charges and holds: a read's budget becomes its scene's.
    void TakeOver(SceneMemoryBudget& other);

    // The budget charges go to on this thread: the running read's, else the current scene's
    // (none when neither exists, and then nothing is counted).
    static SceneMemoryBudget* Current();
    // The read running on this thread puts its budget first while it lives.
    class ReadScope {
    public:
        explicit ReadScope(SceneMemoryBudget& budget);
        ~ReadScope();
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

    private:
        SceneMemoryBudget* outer_;
    };

private:
    friend class SceneMemoryHold;
    // The message of a charge that does not fit.
    std::string RefusalText(const std::string& what) const;
    void Reserve(int64_t more, const std::string& what); // mutex held
    mutable std::recursive_mutex mutex_;
    int64_t limit_ = 0;
    int64_t used_ = 0;
    std::unordered_set<SceneMemoryHold*> holds_;
};

// What one object holds while it is built, in the budget that was current when it was set: set
// anew each time the object is rebuilt, given back when the object frees it or dies. A copy of an
// object holds nothing until it is built.
class SceneMemoryHold {
public:
    SceneMemoryHold() = default;
    SceneMemoryHold(const SceneMemoryHold&) {}
    SceneMemoryHold& operator=(const SceneMemoryHold&) { return *this; }
    ~SceneMemoryHold();

    // Holds bytes in place of what was held; raises ESceneBudgetError naming what, holding
    // nothing, when they do not fit.
    void Set(int64_t bytes, const std::string& what);
    // Holds bytes more.
    void Add(int64_t bytes, const std::string& what);
    void AddProduct(int64_t count, int64_t bytesEach, const std::string& what);
    void Release();
    int64_t Bytes() const { return bytes_; }

private:
    friend class SceneMemoryBudget;
    SceneMemoryBudget* budget_ = nullptr;
    int64_t bytes_ = 0;
};

// Defined by the project: the budget of the current scene, or none.
SceneMemoryBudget* CurrentProjectMemoryBudget();
