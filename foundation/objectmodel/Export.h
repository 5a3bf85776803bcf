#pragma once
#include <cstdint>
#include <string>

class TStream;
class TBitmap;
class DBObjectClass;

// General number format with 15 significant digits (up to 17 where 15 would
// not read back as the same double), as scene files store numbers; "NAN",
// "INF" and "-INF" for the special values.
std::string FormatSceneNumber(double value);

// Writes the scene text format; its line forms are the canonical text the reader reads.
class ExportClass {
public:
    explicit ExportClass(TStream& output) : stream_(output) {}

    int IndentLevel = 0;

    void WriteNumber(const std::string& name, double value);
    void WriteBoolean(const std::string& name, bool value);
    void WriteString(const std::string& name, const std::string& text);
    void WriteRawValue(const std::string& name, const std::string& text);
    void WriteObject(const std::string& name, DBObjectClass& object);
    void WriteBitmap(const std::string& name, const TBitmap& graphic);
    void BeginBinary(const std::string& name);
    void WriteInt32(int32_t value);
    void WriteSingle(float value);
    // count >= 0: the block holds count 4-byte values; negative: whatever was written.
    void EndBinary(int32_t count);

private:
    void Line(const std::string& text);
    TStream& stream_;
    int64_t lengthPosition_ = -1;
};
