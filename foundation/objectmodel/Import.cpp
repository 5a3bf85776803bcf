/*
 * Reads a scene file and builds its object tree, all within the ImportClass constructor. Reader
 * takes one line at a time, ParseLine turns it into a name, indices and a typed value, and
 * ReadObjectLines hands these to the current object's ImportField or recurses when the value is
 * itself an object. The line, name and value are shared by all nesting levels. Memory is charged
 * to a budget as the read goes on, and a failure is rethrown in its own class with line, object
 * and key in front.
 */
#include "foundation/objectmodel/Import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/DBObjectArray.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/SceneBudget.h"
#include "platform/Bitmap.h"
#include "platform/DebugLog.h"
#include "platform/Stream.h"
#include "platform/StringList.h"
#include "platform/ZvAssert.h"

// Process-wide: the ImportClass constructor resets it and the "version" line sets it, so it tells
// about the read begun last.
std::string ImportFileVersion = "0.00.00";
ImportPlace ImportFileVersionPlace;

// ---------------------------------------------------------------------------
// Values

ImportVariantClass::ImportVariantClass() = default;
// Defined here, where the scene object, bitmap and string list types are complete, as the owning
// pointers need for deleting them.
ImportVariantClass::~ImportVariantClass() = default;

// Called before each line is parsed, so an object, bitmap or list that no field took is freed
// here.
void ImportVariantClass::Reset() {
    Kind = ImportValueKind::ivNone;
    Number = 0;
    Text.clear();
    object_.reset();
    bitmap_.reset();
    bitmapRefused_ = false;
    block_.clear();
    bytes_ = {};
    stringList_.reset();
}

// The setters change the kind and their own payload and leave the other payloads alone; Reset has
// to come first when a value is used again.
void ImportVariantClass::SetNumber(long double n) {
    Kind = ImportValueKind::ivNumber;
    Number = n;
}

void ImportVariantClass::SetString(const std::string& s) {
    Kind = ImportValueKind::ivString;
    Text = s;
}

void ImportVariantClass::SetObject(std::unique_ptr<DBObjectClass> object) {
    Kind = ImportValueKind::ivObject;
    object_ = std::move(object);
}

void ImportVariantClass::SetBitmap(std::unique_ptr<TBitmap> bitmap, bool refused) {
    Kind = ImportValueKind::ivBitmap;
    bitmap_ = std::move(bitmap);
    bitmapRefused_ = refused;
}

void ImportVariantClass::SetBlock(ImportBlockType block) {
    Kind = ImportValueKind::ivBlock;
    block_ = std::move(block);
}

void ImportVariantClass::SetBytes(ImportValueKind kind, const uint8_t* data, int32_t size) {
    Kind = kind;
    bytes_ = {data, size};
    // Keeps Number in step with what AsInteger answers for a binary value.
    if (kind == ImportValueKind::ivBinary) Number = size;
}

void ImportVariantClass::SetStringList(std::unique_ptr<TStringList> list) {
    Kind = ImportValueKind::ivStringList;
    stringList_ = std::move(list);
}

// A binary value answers its size in bytes, so a field can read one as a count.
int32_t ImportVariantClass::AsInteger() const {
    if (Kind == ImportValueKind::ivBinary) return bytes_.Size;
    if (Kind != ImportValueKind::ivNumber) throw EImportError("invalid integer");
    long double r = RoundHalfEvenWhole(Number);
    // The test runs on the rounded number, as rounding can carry a value over the limit. It is
    // negated because a NaN fails both comparisons and has to end up in the throw.
    if (!(r >= -2147483648.0L && r <= 2147483647.0L)) throw ERangeError();
    return static_cast<int32_t>(r);
}

double ImportVariantClass::AsDouble() const {
    if (Kind != ImportValueKind::ivNumber) throw EImportError("invalid double");
    return static_cast<double>(Number);
}

bool ImportVariantClass::AsBoolean() const {
    if (Kind != ImportValueKind::ivNumber) throw EImportError("invalid boolean");
    long double r = RoundHalfEvenWhole(Number);
    // The upper bound is strict: 2^63 itself no longer fits in int64_t, and the cast below would
    // be undefined for it.
    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) throw ERangeError();
    // The low byte decides: 1 and -1 give true, 0 and 256 give false.
    return (static_cast<int64_t>(r) & 0xFF) != 0;
}

const std::string& ImportVariantClass::AsString() const {
    if (Kind != ImportValueKind::ivString) throw EImportError("invalid string");
    return Text;
}

// Hands over ownership and leaves the kind as it was, so a second call passes the check and
// answers null. ObjectRef looks at the object without taking it.
std::unique_ptr<DBObjectClass> ImportVariantClass::AsObject() {
    if (Kind != ImportValueKind::ivObject) throw EImportError("invalid object");
    return std::move(object_);
}

DBObjectClass* ImportVariantClass::ObjectRef() const {
    if (Kind != ImportValueKind::ivObject) throw EImportError("invalid object");
    return object_.get();
}

// Ownership moves to the caller, as with AsObject; a bitmap left here is freed with the next line.
std::unique_ptr<TBitmap> ImportVariantClass::AsBitmap() {
    if (Kind != ImportValueKind::ivBitmap) throw EImportError("invalid bitmap");
    return std::move(bitmap_);
}

ImportBytes ImportVariantClass::AsRawData() const {
    if (Kind != ImportValueKind::ivRawData) throw EImportError("invalid file");
    return bytes_;
}

const ImportBlockType& ImportVariantClass::AsBlock() const {
    if (Kind != ImportValueKind::ivBlock) throw EImportError("invalid block");
    return block_;
}

ImportBytes ImportVariantClass::AsBinary() const {
    if (Kind != ImportValueKind::ivBinary) throw EImportError("invalid binary");
    return bytes_;
}

std::unique_ptr<TStringList> ImportVariantClass::AsStringList() {
    if (Kind != ImportValueKind::ivStringList) throw EImportError("invalid StringList");
    return std::move(stringList_);
}

// ---------------------------------------------------------------------------
// Tokens

namespace {

enum class SceneTokenKind {
    tkEndOfLine,
    tkIdentifier,
    tkEnd,
    tkNaN,
    tkInteger,
    tkReal,
    tkString,
    tkOpenBracket,
    tkCloseBracket,
    tkComma,
    tkEquals,
    tkLess,
    tkGreater,
    tkAt,
    tkStar,
    tkHash,
    tkDollar
};

// View points into the scanned line, into Text or at a static replacement name. It holds until the
// line changes or the next token is scanned, and a copied token would still point into the first
// one's text.
struct SceneToken {
    SceneTokenKind Kind = SceneTokenKind::tkEndOfLine;
    std::string_view View; // the token's characters; for a string, its unescaped text
    std::string Text;      // storage of an unescaped string
};

bool IsLetter(unsigned char c) {
    // ASCII letters and the underscore, independent of the locale.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Characters that continue an identifier, looked up once per character of every line.
struct IdentifierTable {
    // Digits and the point continue a name, so "points.size" is a single token.
    bool continues[256] = {};
    IdentifierTable() {
        for (int c = 0; c < 256; ++c)
            continues[c] =
                IsLetter(static_cast<unsigned char>(c)) || IsDigit(static_cast<unsigned char>(c)) || c == '.';
    }
};
const IdentifierTable kIdentifier;

// Old files name classes that were renamed since.
void ReplaceLegacyName(std::string_view& name) {
    static const char* const pairs[][2] = {{"StreetTextureClass", "StreetMapGSIClass"},
                                           {"PathClass", "FlightPathClass"},
                                           {"DxfClass", "ThreeDeeStudioClass"},
                                           {"BezierG1Class", "IntersectionContourClass"},
                                           {"CurveClass", "BezierControlpointsClass"}};
    // A cheap test before the comparisons: the shortest old name, DxfClass, has 8 characters and
    // the longest, StreetTextureClass, has 18. A new pair outside these lengths, or without the
    // ending, needs this line changed as well.
    if (name.size() < 8 || name.size() > 18 || name.substr(name.size() - 5) != "Class") return;
    for (const auto& p : pairs)
        if (name == p[0]) {
            // End lines pass through here too, so an old name is replaced at both ends of an
            // object and the two still match.
            name = p[1];
            return;
        }
}

// Reads one token from pos on and leaves pos just behind it. Spaces and tabs before a token are
// skipped, and at the end of the line repeated calls keep answering tkEndOfLine.
void ScanSceneToken(const std::string& line, size_t& pos, SceneToken& tok) {
    const size_t n = line.size();
    while (pos < n && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    if (pos >= n) {
        // View keeps the previous token's text here, which is why TokenText looks at the kind
        // first.
        tok.Kind = SceneTokenKind::tkEndOfLine;
        return;
    }
    const unsigned char c = static_cast<unsigned char>(line[pos]);
    if (IsLetter(c)) {
        size_t start = pos++;
        while (pos < n && kIdentifier.continues[static_cast<unsigned char>(line[pos])])
            ++pos;
        if (pos < n && static_cast<unsigned char>(line[pos]) == 0xB0) throw EImportError("invalid file");
        tok.View = std::string_view(line).substr(start, pos - start);
        // These two words are matched with their case: "End" and "nan" are plain identifiers.
        if (tok.View == "end")
            tok.Kind = SceneTokenKind::tkEnd;
        else if (tok.View == "NAN")
            tok.Kind = SceneTokenKind::tkNaN;
        else {
            tok.Kind = SceneTokenKind::tkIdentifier;
            ReplaceLegacyName(tok.View);
        }
        return;
    }
    if (IsDigit(c) || c == '+' || c == '-') {
        size_t start = pos++;
        // The writer's infinities: "INF" after the sign.
        if ((c == '+' || c == '-') && line.compare(pos, 3, "INF") == 0 &&
            (pos + 3 >= n || !kIdentifier.continues[static_cast<unsigned char>(line[pos + 3])])) {
            // Taken as infinity only when the name stops there; "+INFO" is not read as one.
            pos += 3;
            tok.View = std::string_view(line).substr(start, pos - start);
            tok.Kind = SceneTokenKind::tkReal;
            return;
        }
        // This part only marks out the characters and tells integer from real. Whether they make a
        // number is decided in ToFloat: a lone "-" leaves here as an integer and "1E" as a real,
        // and both are refused there.
        bool real = false;
        while (pos < n && IsDigit(static_cast<unsigned char>(line[pos])))
            ++pos;
        if (pos < n && line[pos] == '.') {
            real = true;
            ++pos;
            while (pos < n && IsDigit(static_cast<unsigned char>(line[pos])))
                ++pos;
        }
        if (pos < n && (line[pos] == 'E' || line[pos] == 'e')) {
            real = true;
            ++pos;
            if (pos < n && (line[pos] == '+' || line[pos] == '-')) ++pos;
            while (pos < n && IsDigit(static_cast<unsigned char>(line[pos])))
                ++pos;
        }
        tok.View = std::string_view(line).substr(start, pos - start);
        tok.Kind = real ? SceneTokenKind::tkReal : SceneTokenKind::tkInteger;
        return;
    }
    if (c == '"') {
        ++pos;
        tok.Kind = SceneTokenKind::tkString;
        tok.Text.clear();
        while (pos < n && line[pos] != '"') {
            // Plain stretches are copied in one piece. When run equals pos the character is a
            // backslash, since the loop condition has ruled out the quote.
            size_t run = line.find_first_of("\"\\", pos);
            if (run == std::string::npos) run = n;
            if (run > pos) {
                tok.Text.append(line, pos, run - pos);
                pos = run;
                continue;
            }
            ++pos; // the backslash
            // A backslash at the very end of the line has nothing to escape and is dropped.
            if (pos >= n) break;
            if (IsDigit(static_cast<unsigned char>(line[pos]))) {
                int code = 0;
                // Up to three decimal digits form a character code: \065 gives code 65, the letter
                // A.
                for (int k = 0; k < 3 && pos < n && IsDigit(static_cast<unsigned char>(line[pos])); ++k)
                    code = code * 10 + (line[pos++] - '0');
                tok.Text += static_cast<char>(code % 256);
            } else {
                // Any other character after the backslash stands for itself, which covers \" and
                // \\.
                tok.Text += line[pos++];
            }
        }
        // A string without a closing quote runs to the end of the line.
        if (pos < n) ++pos; // closing quote
        tok.View = tok.Text;
        return;
    }
    ++pos;
    switch (c) {
    case '[':
        tok.Kind = SceneTokenKind::tkOpenBracket;
        break;
    case ']':
        tok.Kind = SceneTokenKind::tkCloseBracket;
        break;
    case ',':
        tok.Kind = SceneTokenKind::tkComma;
        break;
    case '=':
        tok.Kind = SceneTokenKind::tkEquals;
        break;
    case '<':
        tok.Kind = SceneTokenKind::tkLess;
        break;
    case '>':
        tok.Kind = SceneTokenKind::tkGreater;
        break;
    case '@':
        tok.Kind = SceneTokenKind::tkAt;
        break;
    case '*':
        tok.Kind = SceneTokenKind::tkStar;
        break;
    case '#':
        tok.Kind = SceneTokenKind::tkHash;
        break;
    case '$':
        tok.Kind = SceneTokenKind::tkDollar;
        break;
    default:
        // Characters outside the grammar refuse the line, among them a leading point: ".5" is no
        // number here, though "-.5" is.
        throw EImportError("invalid file");
    }
    tok.View = std::string_view(line).substr(pos - 1, 1);
}

// The text of a token as the conversion routines would be shown it.
std::string TokenText(const SceneToken& tok) {
    return tok.Kind == SceneTokenKind::tkEndOfLine ? std::string() : std::string(tok.View);
}

// Exact in extended precision up to 10^27, so one multiplication or division
// by it rounds correctly.
const long double kPowersOfTen[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// Most numbers in scene files have few digits: those need no library conversion.
bool FastDecimal(const char* p, const char* last, long double& out) {
    // Collects the digits as one whole number and keeps the place of the point in exp10: "1.25E3"
    // gives 125 with exp10 -2 + 3 = 1, so the result is 125 x 10. A false answer means that the
    // caller has to convert the text another way, not that it is wrong.
    uint64_t significand = 0;
    int digits = 0, exp10 = 0;
    auto addDigit = [&](char c) {
        // Leading zeros use up no digits: 0.005 counts as the one digit 5 with exp10 -3.
        if (significand == 0 && c == '0') return;
        significand = significand * 10 + static_cast<uint64_t>(c - '0');
        ++digits;
    };
    while (p < last && IsDigit(static_cast<unsigned char>(*p)))
        addDigit(*p++);
    if (p < last && *p == '.') {
        ++p;
        while (p < last && IsDigit(static_cast<unsigned char>(*p))) {
            addDigit(*p++);
            --exp10;
        }
    }
    // Nineteen digits fit in 64 bits. A longer number may have wrapped the significand, so it is
    // discarded here.
    if (digits > 19) return false;
    if (p < last) {
        if (*p != 'e' && *p != 'E') return false;
        ++p;
        bool neg = false;
        if (p < last && (*p == '+' || *p == '-')) neg = *p++ == '-';
        if (p == last) return false;
        int e = 0;
        while (p < last && IsDigit(static_cast<unsigned char>(*p))) {
            // Stops long before e could overflow an int.
            if (e > 10000) return false;
            e = e * 10 + (*p++ - '0');
        }
        if (p != last) return false;
        exp10 += neg ? -e : e;
    }
    // Zero is settled before the range test, so "0E500" is 0 and not a case for the table.
    if (significand == 0) {
        out = 0;
        return true;
    }
    // The table ends at 10^27; beyond it a single rounding step is no longer assured.
    if (exp10 < -27 || exp10 > 27) return false;
    long double v = static_cast<long double>(significand);
    out = exp10 >= 0 ? v * kPowersOfTen[exp10] : v / kPowersOfTen[-exp10];
    return true;
}

// NAN stands for the double whose 64 bits are all set. In x87 extended
// precision that is sign, exponent and significand all ones, which keeps
// every bit when narrowed to a double.
long double AllBitsSetNaN() {
    if constexpr (std::numeric_limits<long double>::digits == 64) {
        long double v = 0;
        const uint8_t bits[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        std::memcpy(&v, bits, sizeof bits);
        return v;
    } else {
        const uint64_t bits = ~uint64_t(0);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // Without the 80-bit format the double's own pattern is built and widened.
        return d;
    }
}

bool IsInfinityText(std::string_view text) {
    return text == "INF" || text == "+INF" || text == "-INF";
}

// Accepts NAN, infinities with or without sign, and decimal numbers; any other token throws
// EConvertError with its text.
long double ToFloat(const SceneToken& tok) {
    if (tok.Kind == SceneTokenKind::tkNaN) return AllBitsSetNaN();
    if ((tok.Kind == SceneTokenKind::tkIdentifier || tok.Kind == SceneTokenKind::tkReal) &&
        IsInfinityText(tok.View))
        return tok.View[0] == '-' ? -std::numeric_limits<long double>::infinity()
                                  : std::numeric_limits<long double>::infinity();
    if (tok.Kind == SceneTokenKind::tkInteger || tok.Kind == SceneTokenKind::tkReal) {
        const char* first = tok.View.data();
        const char* last = first + tok.View.size();
        bool negative = false;
        // The sign is taken off here and put back at the end: FastDecimal expects none and
        // std::from_chars does not accept a plus.
        if (first < last && (*first == '+' || *first == '-')) negative = *first++ == '-';
        // A lone sign has no digit and falls through to the throw; a digit right after the point
        // is enough, as in "-.5".
        bool hasDigit =
            first < last &&
            (IsDigit(static_cast<unsigned char>(*first)) ||
             (*first == '.' && first + 1 < last && IsDigit(static_cast<unsigned char>(first[1]))));
        if (hasDigit) {
            long double v = 0;
            if (FastDecimal(first, last, v)) return negative ? -v : v;
            auto r = std::from_chars(first, last, v);
            // The whole token must be used up, so "1E" fails here, and so does a number outside
            // the range of long double.
            if (r.ec == std::errc() && r.ptr == last) return negative ? -v : v;
        }
    }
    throw EConvertError("'" + TokenText(tok) + "' is not a valid floating point value");
}

int32_t ToIndex(const SceneToken& tok) {
    // Tested on the token kind, so [2.0] is refused even though its value is whole.
    if (tok.Kind != SceneTokenKind::tkInteger)
        throw EConvertError("'" + TokenText(tok) + "' is not a valid integer value");
    long double v = ToFloat(tok);
    // The range is tested before the cast, which would be undefined for a larger number.
    if (v < -2147483648.0L || v > 2147483647.0L) throw ERangeError();
    return static_cast<int32_t>(v);
}

uint32_t ReadLe32(const uint8_t* p) {
    // The top byte is made unsigned before the shift, since a set high bit would otherwise land in
    // the sign of an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// ---------------------------------------------------------------------------
// The reader

using ProgressCallback = ImportClass::ProgressCallback;
using ObjectCallback = ImportClass::ObjectCallback;

// The line of the read running on this thread; its address tells one read from another.
thread_local const int64_t* tReadLine = nullptr;

// where, then the object's class and the key with its indices when there are any.
std::string WithObjectAndKey(std::string where, const std::string& className, const std::string& key,
                             const ImportIndexList& indices) {
    if (!className.empty()) where += ", " + className;
    if (!key.empty()) {
        where += std::string(className.empty() ? ", key \"" : " key \"") + key;
        for (size_t i = 0; i < indices.size(); ++i)
            where += (i == 0 ? "[" : ",") + std::to_string(indices[i]) + (i + 1 == indices.size() ? "]" : "");
        where += "\"";
    }
    return where;
}

// The failure E whose message names where it lies.
template <class E> class Located : public E, public EImportLocated {
public:
    // Deriving from E as well keeps the existing handlers for E working. read is the address of
    // the reader's line counter, or null when no running read is to be matched.
    template <class... Args> explicit Located(const void* read, Args&&... args) : E(std::forward<Args>(args)...) {
        Read = read;
    }
};

// Whether the failure in flight names its place already, in the read identified by read.
bool LocatedIn(const void* read) {
    try {
        // Throws the current exception again just to look at its type, so this must be called from
        // within a catch block; otherwise the program would terminate.
        throw;
    } catch (const EImportLocated& e) {
        // The address is compared because a failure may come from another read nested in this one,
        // whose place says nothing about a line here.
        return e.Read == read;
    } catch (...) {
        return false;
    }
}

// The failure in flight, of the same class, with where it happened in front of its message.
[[noreturn]] void RethrowLocated(const std::string& where, const void* read) {
    // Also relies on an exception being in flight. The new one is built from its text, because the
    // place has to stand in front of the message.
    auto text = [&](const std::exception& e) { return where + ": " + e.what(); };
    try {
        throw;
    } catch (const ESceneBudgetError& e) {
        throw Located<ESceneBudgetError>(read, text(e));
    } catch (const EImportError& e) {
        throw Located<EImportError>(read, text(e));
    } catch (const ERangeError& e) {
        throw Located<ERangeError>(read, text(e));
    } catch (const EConvertError& e) {
        throw Located<EConvertError>(read, text(e));
    } catch (const EInvalidCast& e) {
        throw Located<EInvalidCast>(read, text(e));
    } catch (const EListError& e) {
        throw Located<EListError>(read, text(e));
    } catch (const EAssertionFailed& e) {
        // Rebuilt from its parts, so the source file and line of the assertion survive.
        throw Located<EAssertionFailed>(read, where + ": " + e.Message(), e.File().c_str(), e.Line());
    } catch (const std::exception& e) {
        // Must stay last, as it would catch ERangeError and its like too. Other standard
        // exceptions become an EImportError here; something not derived from std::exception passes
        // through unchanged.
        throw Located<EImportError>(read, text(e));
    }
}

// What a scene object costs: the object itself and, about as much again, what
// its constructor allocates.
int64_t ObjectCost(InterfacedObjectClass& object) {
    // dynamic_cast to void* gives the start of the whole object, the address the allocator knows;
    // a base class pointer may lie inside it. The object must therefore come from new. A usable
    // size of 120 bytes counts as 2 x 120 + 64 = 304.
    return 2 * static_cast<int64_t>(malloc_usable_size(dynamic_cast<void*>(&object))) + 64;
}

// Every item of a string list is a string object in a vector that grows by
// doubling, with its text on the heap when it is too long for the object.
int64_t StringListCost(const std::string& text) {
    int64_t breaks = 0;
    for (char c : text)
        breaks += c == '\n' || c == '\r';
    // One item more than there are breaks. CR and LF count separately, so the estimate is on the
    // high side for CRLF text: where a std::string takes 32 bytes, two items cost 192 plus the
    // text.
    return static_cast<int64_t>(text.size()) + (breaks + 1) * int64_t(2 * sizeof(std::string) + 32);
}

// Where the read starts. The read-ahead stream cannot say where it stands when it holds no byte at
// all: an empty stream starts, and ends, at 0.
int64_t StartOf(TStream& stream) {
    return stream.Size() > 0 ? stream.Position() : 0;
}

// State of one read, made and used by the ImportClass constructor. Control goes from ReadObject to
// ReadObjectLines, which fetches a line, parses it and either stores the value or calls ReadObject
// for a nested object.
struct Reader {
    TStream& stream;
    ProgressCallback progress;
    ObjectCallback onObject;
    std::unique_ptr<DBObjectClass>& topObject;

    // Counted across the whole read, whether or not what was created is kept.
    SceneMemoryBudget& budget;
    size_t lineReserved = 0;
    // Cost of one element by its class, so that a sample is built once per class and read.
    std::unordered_map<ClassRef, int64_t> elementCost;

    // Input buffered here so that lines can be taken byte by byte cheaply.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 16);
    size_t bufPos = 0, bufLen = 0;
    int64_t bufStart = 0; // stream position of buffer[0]
    // Taken once at the start; lengths in the file and the progress are measured against it.
    int64_t streamSize = 0;
    bool streamEnded = false;

    std::string line;
    // One set for all nesting levels: reading a nested object overwrites name, indices and value,
    // so ReadObjectLines puts the first two aside meanwhile.
    std::string name;
    ImportIndexList indices;
    ImportVariantClass value;
    SceneToken tok;
    std::vector<uint8_t> scratch; // payloads of '*' and '#' lines
    bool productRead = false;
    // Numbers the bitmaps for the debug log and has no other use.
    int bitmapCounter = 0;
    // Levels being read, with the top of the file as 1.
    int depth = 0;
    // Where a failure happened: the line read last (from 1, counted as an editor counts lines, so
    // the line breaks inside binary values count too), the object it belongs to and whether the
    // stream ended inside an object.
    int64_t lineNumber = 0;
    int64_t breaksRead = 0; // line breaks consumed so far, in lines and in binary values
    bool endedInside = false;
    std::string location; // set where a failure happened

    Reader(TStream& s, ProgressCallback p, ObjectCallback o, std::unique_ptr<DBObjectClass>& top,
           SceneMemoryBudget& b)
        : stream(s), progress(std::move(p)), onObject(std::move(o)), topObject(top), budget(b) {
        bufStart = StartOf(stream);
        streamSize = stream.Size();
    }

    void Charge(int64_t bytes) { budget.Charge(bytes, {}); }

    // The line buffer is reused: only its growth counts, and it grows by
    // doubling so that one long line is read in linear time.
    void ReserveLine(size_t needed) {
        if (needed <= lineReserved) return;
        // With 100 bytes reserved and 120 needed it grows to 200 and charges 100; the first line
        // gets just what it needs. The charge comes before the allocation.
        size_t grown = std::max(needed, 2 * lineReserved);
        Charge(static_cast<int64_t>(grown - lineReserved));
        line.reserve(grown);
        lineReserved = grown;
    }

    int64_t ElementCost(DBObjectArrayClass& array) {
        ClassRef cls = array.ElementClassRef();
        auto known = elementCost.find(cls);
        if (known != elementCost.end()) return known->second;
        int64_t cost = sizeof(DBObjectClass*);
        if (cls && cls->Create) {
            // The cost can be measured only on a real object, so one is created and freed again at
            // once.
            std::unique_ptr<InterfacedObjectClass> sample(cls->Create(&array));
            cost += ObjectCost(*sample);
        }
        // Classes without a constructor from an owner are noted too, at the price of the pointer
        // alone.
        elementCost.emplace(cls, cost);
        return cost;
    }

    // Where the next unread byte stands, not where the stream is: the stream is ahead by what is
    // left in the buffer.
    int64_t Position() const { return bufStart + static_cast<int64_t>(bufPos); }
    int64_t Remaining() const { return streamSize - Position(); }

    bool Fill() {
        if (streamEnded) return false;
        // Called once the buffer is used up, so its whole length has been consumed: after a first
        // full buffer of 65536 bytes, bufStart goes from 0 to 65536.
        bufStart += static_cast<int64_t>(bufLen);
        bufPos = 0;
        int64_t n = stream.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
        bufLen = n > 0 ? static_cast<size_t>(n) : 0;
        // Remembered, so the stream is not asked again after its end.
        if (bufLen == 0) streamEnded = true;
        return bufLen > 0;
    }

    // Copies exactly count bytes, or answers false when the stream ends first.
    bool ReadBytes(uint8_t* out, int64_t count) {
        while (count > 0) {
            if (bufPos >= bufLen && !Fill()) return false;
            // A payload can cross the buffer's end, so each round takes what is there and the next
            // one refills.
            size_t take = std::min<size_t>(bufLen - bufPos, static_cast<size_t>(count));
            std::memcpy(out, buffer.data() + bufPos, take);
            // Keeps the line numbers right behind a binary value that happens to contain line
            // feeds.
            breaksRead += CountBreaks(buffer.data() + bufPos, take);
            bufPos += take;
            out += take;
            count -= static_cast<int64_t>(take);
        }
        return true;
    }

    static int64_t CountBreaks(const uint8_t* p, size_t n) {
        int64_t breaks = 0;
        for (const uint8_t* end = p + n; (p = static_cast<const uint8_t*>(std::memchr(p, '\n', size_t(end - p))));
             ++p)
            ++breaks;
        return breaks;
    }

    // Fetches the next line without its line break. A false answer means the stream ended; a last
    // line counts only when a line feed closes it.
    bool ReadLine() {
        line.clear();
        // A line that fails while it is read has no key yet: the last line's must not be named.
        name.clear();
        indices.clear();
        // Set before the first byte, so a failure while the line is being read or parsed already
        // names it.
        lineNumber = breaksRead + 1;
        for (;;) {
            if (bufPos >= bufLen && !Fill()) return false;
            const uint8_t* start = buffer.data() + bufPos;
            size_t avail = bufLen - bufPos;
            const void* lf = std::memchr(start, '\n', avail);
            size_t len = lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - start) : avail;
            // Before the append, so the string does not grow by itself without being charged. The
            // carriage returns still to be dropped are counted in.
            ReserveLine(line.size() + len);
            AppendWithoutCR(reinterpret_cast<const char*>(start), len);
            bufPos += len;
            if (lf) {
                // The line feed is consumed but not stored. Without one the loop goes on with the
                // next buffer and appends to the same line.
                ++bufPos;
                ++breaksRead;
                return true;
            }
        }
    }

    void AppendWithoutCR(const char* p, size_t len) {
        while (len > 0) {
            // Carriage returns are dropped wherever they stand, not just before the line feed.
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', len));
            size_t part = cr ? static_cast<size_t>(cr - p) : len;
            line.append(p, part);
            if (!cr) return;
            p += part + 1;
            len -= part + 1;
        }
    }

    int32_t ReadPayloadLength() {
        uint8_t head[4];
        if (!ReadBytes(head, 4)) throw EImportError("invalid file");
        int32_t n = static_cast<int32_t>(ReadLe32(head));
        // Compared with what the stream still holds before the callers allocate, so a damaged
        // length cannot ask for more than the file has.
        if (n < 0 || n > Remaining()) throw EImportError("invalid file");
        return n;
    }

    // A coded bitmap can be far smaller than its pixels: count what decoding
    // holds, the picture read and its 32-bit copy.
    static int64_t BitmapPixelCost(const uint8_t* head, size_t have) {
        int64_t w = 0, h = 0;
        // A 12-byte info header keeps its sizes in 16 bits; the longer ones use 32 bits, where a
        // negative height is valid and means the rows run from the top down.
        if (ReadLe32(head + 14) == 12) {
            w = head[18] | head[19] << 8;
            h = head[20] | head[21] << 8;
        } else if (have >= 26) {
            w = static_cast<int32_t>(ReadLe32(head + 18));
            h = static_cast<int32_t>(ReadLe32(head + 22));
        }
        h = h < 0 ? -h : h;
        if (w <= 0 || h <= 0 || w * h > TBitmap::MaxPixels) return 0; // refused before decoding
        // Four bytes a pixel for each of the two: 100 x 50 pixels count as 40000 bytes. The
        // product cannot overflow, as both sides come from at most 32 bits.
        return w * h * 8;
    }

    // Called when the line ends in "@": the picture's bytes start right behind the line feed. A
    // picture that cannot be used does not stop the read; its value gets a small blank bitmap and
    // the refused mark.
    void ReadBitmap() {
        ++bitmapCounter;
        DebugLog("bitmap[" + std::to_string(bitmapCounter) + "]: position=" + std::to_string(Position()));
        auto bitmap = std::make_unique<TBitmap>();
        // The file header tells whether this is a BMP at all; only then does the length count.
        uint8_t head[54] = {};
        // Without the letters BM these 14 bytes are all that is consumed, and the next line starts
        // behind them.
        if (!ReadBytes(head, 14)) throw EImportError("invalid file");
        std::vector<uint8_t> bytes;
        bool loaded = false;
        if (head[0] == 'B' && head[1] == 'M') {
            if (!ReadBytes(head + 14, 4)) throw EImportError("invalid file");
            uint32_t infoSize = ReadLe32(head + 14);
            // Bytes of the info header still wanted: 8 complete the 12-byte form, 36 the first 40
            // bytes of the longer ones, and other sizes get none. Together with the first 18 that
            // makes have 26, 54 or 18.
            size_t more = infoSize == 12 ? 8 : infoSize >= 40 ? 36 : 0;
            if (more && !ReadBytes(head + 18, static_cast<int64_t>(more))) throw EImportError("invalid file");
            size_t have = 18 + more;
            int64_t total = BmpFileLength(head, have);
            // A total smaller than what has been read already cannot be right; the picture is then
            // refused with just the header consumed.
            if (total >= static_cast<int64_t>(have)) {
                if (total - static_cast<int64_t>(have) > Remaining()) throw EImportError("invalid file");
                Charge(total + BitmapPixelCost(head, have));
                // The header has left the stream already, so it is put back in front and the
                // decoder sees one complete file.
                bytes.assign(head, head + have);
                bytes.resize(static_cast<size_t>(total));
                if (!ReadBytes(bytes.data() + have, total - static_cast<int64_t>(have)))
                    throw EImportError("invalid file");
                loaded = bitmap->LoadFromBmpBytes(bytes.data(), bytes.size());
            }
        }
        if (!loaded) bitmap->SetSize(2, 2);
        value.SetBitmap(std::move(bitmap), !loaded);
    }

    // A string value is copied out of the line, and its field may keep it: what the rest of the line
    // can hold is charged before the copy is made, whether or not it is kept.
    void ChargeStringValue(size_t pos) {
        const size_t at = line.find_first_not_of(" \t", pos);
        // Counted from the quote to the end of the line. Unescaping makes a text shorter or leaves
        // it as it is, so this covers the copy.
        if (at != std::string::npos && line[at] == '"') Charge(static_cast<int64_t>(line.size() - at));
    }

    // Splits the line into name, indices and value. For "@", "*", "#" and "$" the value lies
    // behind the line, so this also moves the stream on; a line must be parsed even when its value
    // is not wanted.
    void ParseLine() {
        value.Reset();
        name.clear();
        indices.clear();
        size_t pos = 0;
        ScanSceneToken(line, pos, tok);
        if (tok.Kind == SceneTokenKind::tkEnd) {
            name = "end";
            ScanSceneToken(line, pos, tok);
            if (tok.Kind != SceneTokenKind::tkIdentifier) throw EImportError("Invalid file");
            // An end line carries the class name as text while the kind stays ivNone, so it cannot
            // be mistaken for the start of an object.
            value.Text.assign(tok.View);
            return;
        }
        if (tok.Kind != SceneTokenKind::tkIdentifier) throw EImportError("Invalid file");
        name.assign(tok.View);
        ScanSceneToken(line, pos, tok);
        // Several brackets and commas come to the same: a[1,2] and a[1][2] both give the indices 1
        // and 2.
        while (tok.Kind == SceneTokenKind::tkOpenBracket) {
            for (;;) {
                ScanSceneToken(line, pos, tok);
                int32_t index = ToIndex(tok);
                // At most ten indices, over all brackets together.
                if (indices.size() >= 10) throw ERangeError();
                indices.push_back(index);
                ScanSceneToken(line, pos, tok);
                if (tok.Kind == SceneTokenKind::tkCloseBracket) break;
                if (tok.Kind != SceneTokenKind::tkComma) throw EImportError("invalid file");
            }
            ScanSceneToken(line, pos, tok);
        }
        if (tok.Kind != SceneTokenKind::tkEquals) throw EImportError("invaid file");
        ChargeStringValue(pos);
        ScanSceneToken(line, pos, tok);
        switch (tok.Kind) {
        case SceneTokenKind::tkInteger:
        case SceneTokenKind::tkReal:
        case SceneTokenKind::tkNaN:
            value.SetNumber(ToFloat(tok));
            break;
        case SceneTokenKind::tkString:
            value.Kind = ImportValueKind::ivString;
            // Swapped to spare a second copy; tok.Text gets the value's old string and is cleared
            // at the next string.
            value.Text.swap(tok.Text);
            break;
        case SceneTokenKind::tkIdentifier:
            // Without a sign INF scans as a name, so it has to be caught before names are taken
            // for classes.
            if (tok.View == "INF") {
                value.SetNumber(ToFloat(tok));
                break;
            }
            // Just the class name so far: ReadObjectLines looks it up, reads the object and then
            // puts it in.
            value.Kind = ImportValueKind::ivObject;
            value.Text.assign(tok.View);
            break;
        case SceneTokenKind::tkLess: {
            // Place 0 holds 0.0 and the numbers follow from place 1: <5, 7> gives 0, 5, 7. An
            // empty block fails, as ToFloat refuses the closing sign.
            ImportBlockType block{0.0};
            for (;;) {
                ScanSceneToken(line, pos, tok);
                Charge(2 * sizeof(double)); // the block grows by doubling
                block.push_back(static_cast<double>(ToFloat(tok)));
                ScanSceneToken(line, pos, tok);
                if (tok.Kind == SceneTokenKind::tkGreater) break;
                if (tok.Kind != SceneTokenKind::tkComma) throw EImportError("invalid file");
            }
            value.SetBlock(std::move(block));
            break;
        }
        case SceneTokenKind::tkAt:
            ReadBitmap();
            break;
        case SceneTokenKind::tkStar:
        case SceneTokenKind::tkHash: {
            int32_t n = ReadPayloadLength();
            // scratch grows to the largest payload seen and is used again, so only its growth is
            // charged. The next "*" or "#" line overwrites it.
            if (scratch.size() < static_cast<size_t>(n)) {
                Charge(n - static_cast<int64_t>(scratch.size()));
                scratch.resize(static_cast<size_t>(n));
            }
            if (!ReadBytes(scratch.data(), n)) throw EImportError("invalid file");
            value.SetBytes(tok.Kind == SceneTokenKind::tkStar ? ImportValueKind::ivRawData
                                                              : ImportValueKind::ivBinary,
                           scratch.data(), n);
            break;
        }
        case SceneTokenKind::tkDollar: {
            int32_t n = ReadPayloadLength();
            Charge(n);
            std::string text(static_cast<size_t>(n), '\0');
            if (!ReadBytes(reinterpret_cast<uint8_t*>(text.data()), n)) throw EImportError("invalid file");
            // The items can be counted only once the text is here, so it is charged in two steps,
            // both before the list is built.
            Charge(StringListCost(text));
            auto list = std::make_unique<TStringList>();
            list->SetText(text);
            value.SetStringList(std::move(list));
            break;
        }
        default:
            throw EImportError("Invalid file");
        }
    }

    void ReportProgress() {
        // An empty stream would make this a division by zero.
        if (progress && streamSize > 0)
            progress(static_cast<double>(Position()) / static_cast<double>(streamSize) * 100.0);
    }

    // Skips the lines of an object whose class is not registered, up to its own end line.
    void SkipObject(const std::string& className) {
        while (ReadLine()) {
            ParseLine();
            if (name == "end" && value.Text == className) return;
        }
    }

    // The root lines and the product line each of them needs; "curveBackup" needs none.
    static const char* RootRefusal(const std::string& rootName, bool& isRoot) {
        // Answers the message to use when no product line came before, or null when none is
        // needed. isRoot is separate because null also stands for a name that is no root.
        static const char* const roots[][2] = {
            {"project", "no project"}, {"section", "no section"}, {"sectionList", "no section list"},
            {"model", "no model"},     {"tree", "no tree"},       {"curveBackup", nullptr}};
        for (const auto& r : roots)
            if (rootName == r[0]) {
                isRoot = true;
                return r[1];
            }
        isRoot = false;
        return nullptr;
    }

    bool ImportTopLevelField() {
        if (name == "product") {
            // Must precede the version line and the roots that need a product; once seen it holds
            // for the rest of the read.
            if (value.AsString() != "KavroRoad") throw EImportError("wrong product");
            productRead = true;
            return true;
        }
        if (name == "version") {
            if (!productRead) throw EImportError("no product");
            ImportFileVersion = value.Text;
            ImportFileVersionPlace = ImportPlace::Here();
            return true;
        }
        bool isRoot = false;
        const char* refusal = RootRefusal(name, isRoot);
        // Other names at the top are not taken, and their values are freed with the next line.
        if (!isRoot) return false;
        if (refusal && !productRead) throw EImportError(refusal);
        // A further root line replaces the object and frees the one before.
        topObject = value.AsObject();
        return true;
    }

    // An array creates its elements in one go when it grows: the count is paid
    // for before they exist, and any other growth as soon as it is seen.
    bool OfferToArray(DBObjectArrayClass& array) {
        const int64_t before = array.GetCount();
        int64_t prepaid = 0;
        if (name == "arrayCount" && value.Kind == ImportValueKind::ivNumber && value.Number > before &&
            value.Number <= DBObjectArrayClass::MaxFileCount) {
            // With 2 elements present, a count of 10 prepays 8. Rounding up covers a fractional
            // number, which the field itself rounds to a neighbouring whole one.
            prepaid = static_cast<int64_t>(std::ceil(value.Number)) - before;
            Charge(prepaid * ElementCost(array));
        }
        bool taken = array.ImportField(name, indices, value);
        const int64_t grown = array.GetCount() - before;
        // Covers growth by other fields. When "arrayCount" grew by just what was prepaid, nothing
        // is charged twice.
        if (grown > prepaid) Charge((grown - prepaid) * ElementCost(array));
        return taken;
    }

    // The recursion runs through here, so the innermost level fills location first and the outer
    // ones leave it as it is while the failure passes up.
    void ReadObject(DBObjectClass* current) {
        try {
            ReadObjectLines(current);
        } catch (...) {
            // Noted where it happened, while the object being read still exists; a value refused
            // after its line names its own.
            if (location.empty() && !LocatedIn(&lineNumber)) location = Location(current);
            throw;
        }
    }

    void ReadObjectLines(DBObjectClass* current) {
        // Bounds the recursion and with it the stack. depth is not lowered after a failure, since
        // that ends the read.
        if (++depth > ImportClass::MaxNesting) throw EImportError("invalid file");
        for (;;) {
            if (!ReadLine()) {
                // At the top of the file the end of the stream is the normal end; inside an object
                // its end line is missing.
                if (current) {
                    endedInside = true;
                    throw EImportError("invalid file");
                }
                break;
            }
            ParseLine();
            ReportProgress();
            if (value.Kind == ImportValueKind::ivObject) {
                ClassRef cls = DBObjectClass::FindClass(value.Text);
                if (!cls) {
                    // The field goes with the object: the loop continues and current does not hear
                    // of this line.
                    SkipObject(std::string(value.Text));
                    continue;
                }
                // A root that comes too early is refused before its content is read: the content
                // is not to be built, nor its errors to hide this one.
                if (!current) {
                    bool isRoot = false;
                    const char* refusal = RootRefusal(name, isRoot);
                    if (refusal && !productRead) throw EImportError(refusal);
                }
                // current becomes the owner, and is null for an object at the top. The unique_ptr
                // frees the object if anything below throws.
                std::unique_ptr<DBObjectClass> object(static_cast<DBObjectClass*>(cls->Create(current)));
                // Asked on the new object, as the answer is virtual, but before any of its lines
                // are read.
                if (!object->MayStandWithin(current))
                    throw EImportError(std::string("a ") + cls->Name + " has no place " +
                                       (current ? "within a " + current->ClassName() : "at the top of a file"));
                Charge(ObjectCost(*object));
                // Put aside because the nested read uses the same members; without this the
                // finished object would be stored under the name of its own end line.
                std::string lineName = std::move(name);
                ImportIndexList lineIndices = std::move(indices);
                // The object is still as its constructor left it. A root object is reported with
                // level 0.
                if (onObject) onObject(depth - 1, *object);
                ReadObject(object.get());
                // value still holds the nested object's end line.
                value.Reset();
                value.Text = cls->Name;
                value.SetObject(std::move(object));
                name = std::move(lineName);
                indices = std::move(lineIndices);
            }
            // An end line that closes another object ends the read before the object sees it: what
            // an object does at its end is not done for a file that is wrong there.
            if (name == "end" && (!current || !SameText(value.Text, current->ClassName())))
                throw EImportError("invalid file");
            bool taken = false;
            if (auto* array = ZvAs<DBObjectArrayClass>(current))
                taken = OfferToArray(*array);
            else
                taken = current ? current->ImportField(name, indices, value) : ImportTopLevelField();
            (void)taken; // whatever was not taken is freed with the next line
            // With current null, the stream may end here without an error, and lines that still
            // follow are treated as those at the top of a file. Only this level is affected, as
            // current is a copy of the caller's pointer.
            if (name == "EndOfDumpFile") current = nullptr;
            // After ImportField, so the object has been shown its own end line by then.
            if (name == "end") break;
        }
        --depth;
    }

    // Where the read stopped, for the message: "line 12, SectionClass key "points.size"".
    std::string Location(const DBObjectClass* reading) const {
        const std::string className = reading ? reading->ClassName() : std::string();
        // The line read last would mislead here, as what is wrong is the missing rest.
        if (endedInside) return WithObjectAndKey("end of file", className, {}, {});
        // An end line is no key, so just the line and the object are named.
        return ImportLocation(lineNumber, className, name == "end" ? std::string() : name, indices);
    }
};

// Makes the read's line the one ImportPlace::Here answers while the read runs on this thread.
class LineScope {
public:
    // Keeps the pointer of a read already running on this thread and restores it at the end, so
    // reads can nest.
    explicit LineScope(const int64_t* line) : outer_(tReadLine) { tReadLine = line; }
    ~LineScope() { tReadLine = outer_; }
    LineScope(const LineScope&) = delete;
    LineScope& operator=(const LineScope&) = delete;

private:
    const int64_t* outer_;
};

} // namespace

ImportPlace ImportPlace::Here() {
    if (!tReadLine) return {};
    // Capped, as the counter is wider than the stored line.
    return {static_cast<int32_t>(std::min<int64_t>(*tReadLine, std::numeric_limits<int32_t>::max()))};
}

std::string ImportLocation(int64_t line, const std::string& className, const std::string& key,
                           const ImportIndexList& indices) {
    return WithObjectAndKey("line " + std::to_string(line), className, key, indices);
}

void ImportCheckAt(ImportPlace place, const DBObjectClass& object, const std::string& key,
                   const ImportIndexList& indices, const std::function<void()>& check) {
    ImportCheckAt(place, object.ClassName(), key, indices, check);
}

void ImportCheckAt(ImportPlace place, const std::string& className, const std::string& key,
                   const ImportIndexList& indices, const std::function<void()>& check) {
    try {
        check();
    } catch (...) {
        // No line to name, so the failure goes on unchanged.
        if (place.Line <= 0) throw;
        // A failure that names its place already keeps it: it lies deeper than this value.
        try {
            // Thrown again to sort it by type: a located one leaves the function, while any other
            // ends in the empty handler, after which the first exception is the current one again.
            throw;
        } catch (const EImportLocated&) {
            throw;
        } catch (...) {
        }
        // Marked with the running read, so ReadObject sees that the place is named and adds none
        // of its own.
        RethrowLocated(ImportLocation(place.Line, className, key, indices), tReadLine);
    }
}

// Does the whole read: afterwards topObject_ holds the root object, or stays null when the file
// had none. On failure the constructor throws and the objects built so far are freed.
ImportClass::ImportClass(TStream& stream, ProgressCallback progress, ObjectCallback onObject,
                         ImportMemoryBudget budget) {
    ImportFileVersion = "0.00.00";
    ImportFileVersionPlace = {};
    // Compression would multiply a budget made from the unpacked size.
    const int64_t received =
        budget.ReceivedBytes >= 0 ? budget.ReceivedBytes : std::max<int64_t>(0, stream.Size() - StartOf(stream));
    budget_ = std::make_unique<SceneMemoryBudget>(received, budget);
    SceneMemoryBudget::ReadScope scope(*budget_);
    // Declared outside the try block, because the handler still needs the line and the location
    // the reader noted.
    std::optional<Reader> reader;
    std::optional<LineScope> lines;
    try {
        reader.emplace(stream, std::move(progress), std::move(onObject), topObject_, *budget_);
        // The counter's address identifies this read, so the reader must stay where it is until
        // the handler is done.
        lines.emplace(&reader->lineNumber);
        reader->ReadObject(nullptr);
        if (topObject_)
            if (SceneMemoryBudget* kept = topObject_->MemoryBudget()) kept->TakeOver(*budget_);
    } catch (...) {
        // Objects go first, while the budget still exists.
        topObject_.reset();
        // The failure came before there was a reader, so there is no place to name.
        if (!reader) throw;
        // From here on a read around this one is the current one again.
        lines.reset();
        try {
            throw;
        } catch (EImportLocated& e) {
            // Located in this read: as it stands. A read around this one adds its own place.
            if (e.Read == &reader->lineNumber) {
                // The reader and its counter are about to go, so the address must not be compared
                // any more. The exception is caught by reference and thrown again, so the change
                // travels with it.
                e.Read = nullptr;
                throw;
            }
        } catch (...) {
        }
        // location is empty when the failure arose outside ReadObject; the line read last is named
        // then.
        RethrowLocated(reader->location.empty() ? reader->Location(nullptr) : reader->location, nullptr);
    }
}

// For a field that gives the size of a list still to come: checks the count against 0..max and
// charges the list before the caller allocates it.
int32_t ImportCount(const ImportVariantClass& value, int32_t max, int64_t bytesEach) {
    const int32_t n = value.AsInteger();
    if (n < 0 || n > max) throw ERangeError();
    if (SceneMemoryBudget* budget = SceneMemoryBudget::Current())
        budget->ChargeProduct(int64_t(n) + 1, bytesEach, {});
    return n;
}

double ImportBounded(const ImportVariantClass& value, double lo, double hi) {
    // Both limits belong to the range.
    return ImportWithin(value.AsDouble(), lo, hi);
}

double ImportWithin(double v, double lo, double hi) {
    // Negated so that a NaN, which fails both comparisons, is refused as well.
    if (!(v >= lo && v <= hi)) {
        // Written as the file writes them.
        char number[32];
        if (std::isnan(v))
            std::snprintf(number, sizeof number, "NAN");
        else if (std::isinf(v))
            std::snprintf(number, sizeof number, v > 0 ? "+INF" : "-INF");
        else
            std::snprintf(number, sizeof number, "%g", v);
        char text[96];
        // For example: 120 is outside 0..100. %g shows six significant digits, so a value just
        // past a limit can look equal to it.
        std::snprintf(text, sizeof text, "%s is outside %g..%g", number, lo, hi);
        throw ERangeError(text);
    }
    return v;
}

int32_t ImportBoundedInteger(const ImportVariantClass& value, int32_t lo, int32_t hi) {
    const int32_t v = value.AsInteger();
    // Works on the rounded number, so 10.2 passes for an upper limit of 10.
    if (v < lo || v > hi)
        throw ERangeError(std::to_string(v) + " is outside " + std::to_string(lo) + ".." +
                          std::to_string(hi));
    return v;
}

void ImportClass::ChargeMemory(int64_t bytes) {
    // Lets a field charge what it allocates itself; without a running budget it does nothing.
    if (SceneMemoryBudget* budget = SceneMemoryBudget::Current()) budget->Charge(bytes, {});
}

ImportClass::~ImportClass() = default;
