#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/objectmodel/DBObject.h"

class TStream;
class TBitmap;
class TStringList;
class SceneMemoryBudget;

class EImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Version text of the scene being read or last read.
extern std::string ImportFileVersion;

enum class ImportValueKind {
    ivNone,
    ivNumber,
    ivString,
    ivObject,
    ivBitmap,
    ivBlock,
    ivRawData,
    ivBinary,
    ivStringList
};

// Place 0 holds 0; the numbers follow in places 1..n.
using ImportBlockType = std::vector<double>;

// Payload bytes of a '*' or '#' line; valid until the next such line.
struct ImportBytes {
    const uint8_t* Data = nullptr;
    int32_t Size = 0;
};

// The typed value of one scene-file line. Objects, bitmaps and string lists
// belong to the value until a field handler takes them; what is not taken is
// freed when the next line is read.
class ImportVariantClass {
public:
    ImportValueKind Kind = ImportValueKind::ivNone;
    long double Number = 0;
    std::string Text;

    int32_t AsInteger() const;
    double AsDouble() const;
    bool AsBoolean() const;
    const std::string& AsString() const;
    // Takes the nested object over; ObjectRef only looks at it.
    std::unique_ptr<DBObjectClass> AsObject();
    DBObjectClass* ObjectRef() const;
    std::unique_ptr<TBitmap> AsBitmap();
    ImportBytes AsRawData() const;
    const ImportBlockType& AsBlock() const;
    ImportBytes AsBinary() const;
    std::unique_ptr<TStringList> AsStringList();

    void Reset();
    void SetNumber(long double n);
    void SetString(const std::string& s);
    void SetObject(std::unique_ptr<DBObjectClass> object);
    void SetBitmap(std::unique_ptr<TBitmap> bitmap);
    void SetBlock(ImportBlockType block);
    void SetBytes(ImportValueKind kind, const uint8_t* data, int32_t size);
    void SetStringList(std::unique_ptr<TStringList> list);

    ImportVariantClass();
    ~ImportVariantClass();

private:
    std::unique_ptr<DBObjectClass> object_;
    std::unique_ptr<TBitmap> bitmap_;
    ImportBlockType block_;
    ImportBytes bytes_;
    std::unique_ptr<TStringList> stringList_;
};

// The memory a scene may take for what its file creates, from its read on: BaseBytes plus
// BytesPerFileByte for every byte of the stream (see SceneMemoryBudget). Files come from the
// network: a read that would need more fails.
struct ImportMemoryBudget {
    int64_t BaseBytes = int64_t(64) << 20;
    int64_t BytesPerFileByte = 16;
};

// A count that sizes what a scene makes ("x.size" and the like): a whole number in 0..max, whose
// n + 1 places of bytesEach are charged to the scene's budget before they are made. A range error
// outside 0..max.
int32_t ImportCount(const ImportVariantClass& value, int32_t max, int64_t bytesEach);

// A number read from a scene that places, sizes or loops: finite and within lo..hi, else a range
// error that says so. Distances and coordinates stay within ImportMaxDistance metres, angles
// within a turn either way.
double ImportBounded(const ImportVariantClass& value, double lo, double hi);
// The same for a whole number.
int32_t ImportBoundedInteger(const ImportVariantClass& value, int32_t lo, int32_t hi);
constexpr double ImportMaxDistance = 1e7;
constexpr double ImportMaxAngle = 360;
inline double ImportDistance(const ImportVariantClass& value) {
    return ImportBounded(value, -ImportMaxDistance, ImportMaxDistance);
}

// Reads a whole scene stream into a tree of scene objects in its constructor.
class ImportClass {
public:
    using ProgressCallback = std::function<void(double percent)>;
    // Deeper nesting than this is refused: files come from the network.
    static constexpr int MaxNesting = 1000;

    // Told of every object as it is created, with its nesting depth (0 for a root).
    using ObjectCallback = std::function<void(int depth, DBObjectClass& object)>;

    ImportClass(TStream& stream, ProgressCallback progress = {}, ObjectCallback onObject = {},
                ImportMemoryBudget budget = {});
    ~ImportClass();
    ImportClass(const ImportClass&) = delete;
    ImportClass& operator=(const ImportClass&) = delete;

    // For field handlers: counts bytes they are about to allocate against the budget of the
    // file being read on this thread (or of the current scene outside a read), raising
    // ESceneBudgetError when they do not fit. With neither it does nothing.
    static void ChargeMemory(int64_t bytes);

    DBObjectClass* TopObject() const { return topObject_.get(); }
    std::unique_ptr<DBObjectClass> TakeTopObject() { return std::move(topObject_); }
    // What the read charged, with the file's limit: the scene it made takes it over.
    SceneMemoryBudget& Budget() { return *budget_; }

private:
    std::unique_ptr<SceneMemoryBudget> budget_;
    std::unique_ptr<DBObjectClass> topObject_;
};
