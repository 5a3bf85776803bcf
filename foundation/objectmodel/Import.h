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

class EImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Version text of the scene being read or last read.
extern std::string ImportFileVersion;

enum class ImportValueKind { ivNone, ivNumber, ivString, ivObject, ivBitmap, ivBlock, ivRawData, ivBinary, ivStringList };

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

// The memory one read may take for what its file creates: BaseBytes plus
// BytesPerFileByte for every byte of the stream. Files come from the network:
// a read that would need more ends with "invalid file".
struct ImportMemoryBudget {
    int64_t BaseBytes = int64_t(64) << 20;
    int64_t BytesPerFileByte = 16;
};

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

    // For field handlers: counts bytes they are about to allocate for the file
    // being read on this thread against its budget, raising "invalid file" when
    // they do not fit. Outside a read it does nothing.
    static void ChargeMemory(int64_t bytes);

    DBObjectClass* TopObject() const { return topObject_.get(); }
    std::unique_ptr<DBObjectClass> TakeTopObject() { return std::move(topObject_); }

private:
    std::unique_ptr<DBObjectClass> topObject_;
};
