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

// Version text of the scene being read or last read, and where it was read.
extern std::string ImportFileVersion;
extern ImportPlace ImportFileVersionPlace;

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
    // A picture the reader could not read stands in as 2 x 2 pixels, marked refused.
    void SetBitmap(std::unique_ptr<TBitmap> bitmap, bool refused = false);
    bool BitmapRefused() const { return bitmapRefused_; }
    void SetBlock(ImportBlockType block);
    void SetBytes(ImportValueKind kind, const uint8_t* data, int32_t size);
    void SetStringList(std::unique_ptr<TStringList> list);

    ImportVariantClass();
    ~ImportVariantClass();

private:
    std::unique_ptr<DBObjectClass> object_;
    std::unique_ptr<TBitmap> bitmap_;
    bool bitmapRefused_ = false;
    ImportBlockType block_;
    ImportBytes bytes_;
    std::unique_ptr<TStringList> stringList_;
};

// The memory a scene may take for what its file creates, from its read on: BaseBytes plus
// BytesPerFileByte for every byte that came over the wire for it (see SceneMemoryBudget). Files come
// from the network: a read that would need more fails.
struct ImportMemoryBudget {
    // Real networks need it: a road of 2 km with two lanes each way takes about 1 MB.
    int64_t BaseBytes = int64_t(256) << 20;
    int64_t BytesPerFileByte = 16;
    // What came over the wire: the package or compressed file as received, whose unpacked scene
    // the stream is. Below 0, the stream itself came as it is read.
    int64_t ReceivedBytes = -1;

    static ImportMemoryBudget Received(int64_t bytes) {
        ImportMemoryBudget budget;
        budget.ReceivedBytes = bytes;
        return budget;
    }
    // The limit for what came over the wire.
    int64_t Limit(int64_t receivedBytes) const;
};

// A count that sizes what a scene makes ("x.size" and the like): a whole number in 0..max, whose
// n + 1 places of bytesEach are charged to the scene's budget before they are made. A range error
// outside 0..max.
int32_t ImportCount(const ImportVariantClass& value, int32_t max, int64_t bytesEach);

// A number read from a scene that places, sizes or loops: finite and within lo..hi, else a range
// error that says so. Distances and coordinates stay within ImportMaxDistance metres, angles
// within a turn either way.
double ImportBounded(const ImportVariantClass& value, double lo, double hi);
// The same for a number already taken from a value (an element of a block).
double ImportWithin(double v, double lo, double hi);
// The same for a whole number.
int32_t ImportBoundedInteger(const ImportVariantClass& value, int32_t lo, int32_t hi);
constexpr double ImportMaxDistance = 1e7;
constexpr double ImportMaxAngle = 360;
// A model's extent from its origin (a car, a house, a bridge: 10 km is far beyond any), the spacing
// of a ground's grid (its 400 cells then span at most 400 km) and a ground's height (the deepest
// trench and the highest mountain lie within 12 km of the sea).
constexpr double ImportMaxModelExtent = 1e4;
constexpr double ImportMaxGridSpacing = 1e3;
constexpr double ImportMaxHeight = 12000;
inline double ImportDistance(const ImportVariantClass& value) {
    return ImportBounded(value, -ImportMaxDistance, ImportMaxDistance);
}

// Where a failure lies, as every refusal of a scene value begins: "line 12, SectionClass key
// "points.numberOfLanes[2]"" (the key left out when empty, the class too).
std::string ImportLocation(int64_t line, const std::string& className, const std::string& key,
                           const ImportIndexList& indices);

// A failure whose message already begins with where in its file it lies: a read that ends because of
// it names no other place.
class EImportLocated {
public:
    virtual ~EImportLocated() = default;
    // The read that it happened in (none after a read); only that read leaves it as it is.
    const void* Read = nullptr;
};

// Runs check, which refuses a value that object read under key at place: its failure keeps its class
// and message and begins with where the value was read, as the reader's own refusals do. A place
// without a line (a value made by the program) adds nothing.
void ImportCheckAt(ImportPlace place, const DBObjectClass& object, const std::string& key,
                   const ImportIndexList& indices, const std::function<void()>& check);
// The same for a key of no object (a file's own lines, such as "version").
void ImportCheckAt(ImportPlace place, const std::string& className, const std::string& key,
                   const ImportIndexList& indices, const std::function<void()>& check);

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
