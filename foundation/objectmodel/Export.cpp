/*
 * Turns values into the lines and binary blocks of a scene file. Text values end up in Line, which
 * adds the indent and the line break, and WriteObject nests by raising IndentLevel around the
 * object's own Export, which calls back into the same writer. A binary block is a sequence:
 * BeginBinary leaves room for a length, WriteInt32 and WriteSingle add the values, and EndBinary
 * goes back to fill the length in.
 */
#include "foundation/objectmodel/Export.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/objectmodel/DBObject.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"
#include "platform/ZvAssert.h"

namespace {

// What the reader makes of a number text: the number in extended precision,
// narrowed to a double by whoever asks for one.
bool ReadsBackAs(const char* text, double value) {
    const double back = static_cast<double>(std::strtold(text, nullptr));
    // Compared bit by bit: a text counts only when it gives the identical double.
    return std::memcmp(&back, &value, sizeof value) == 0;
}

} // namespace

std::string FormatSceneNumber(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    // 15 significant digits, and more only where 15 would read back as another
    // double (the largest double would come back as infinity).
    char buf[64];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits - 1, value);
        if (ReadsBackAs(buf, value)) break;
    }
    // buf: [-]d.dddddddddddddd[dd]e[+-]XX
    std::string s = buf;
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    size_t e = s.find('e');
    int exp10 = std::atoi(s.c_str() + e + 1);
    // The decimal point is dropped: 1234.5 is printed as 1.23450000000000e+03 and leaves the
    // digits 12345 once trailing zeros are gone, with exp10 3 and exponent 4, which puts the point
    // back after 1234.
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int exponent = exp10 + 1; // value = 0.digits x 10^exponent
    std::string out = negative ? "-" : "";
    // Plain notation covers exponents -3 to 15: 0.0001 is written out, while 0.00001 becomes 1E-5
    // and 10^15 becomes 1E15.
    if (exponent > 15 || exponent < -3) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E";
        if (exp10 < 0) out += "-";
        out += std::to_string(std::abs(exp10));
        return out;
    }
    if (exponent <= 0) {
        // For 0.001 the digits are 1 and exponent is -2, so two zeros go between the point and the
        // digit.
        out += "0." + std::string(static_cast<size_t>(-exponent), '0') + digits;
    } else if (static_cast<size_t>(exponent) >= digits.size()) {
        out += digits + std::string(static_cast<size_t>(exponent) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<size_t>(exponent)) + "." + digits.substr(static_cast<size_t>(exponent));
    }
    return out;
}

void ExportClass::Line(const std::string& text) {
    std::string s(static_cast<size_t>(IndentLevel), ' ');
    s += text;
    s += "\r\n";
    stream_.WriteString(s);
}

void ExportClass::WriteNumber(const std::string& name, double value) { Line(name + " = " + FormatSceneNumber(value)); }

void ExportClass::WriteBoolean(const std::string& name, bool value) { Line(name + " = " + (value ? "1" : "0")); }

void ExportClass::WriteString(const std::string& name, const std::string& text) {
    std::string s = name + " = \"";
    for (unsigned char c : text) {
        if (c == '"')
            s += "\\\"";
        else if (c == '\\')
            s += "\\\\";
        else if (c < 32) {
            char buf[8];
            // Decimal, padded to three digits because the reader takes up to three: a line feed
            // followed by the character 5 becomes \0105 and is read back as code 10 and then 5.
            std::snprintf(buf, sizeof buf, "\\%.3d", c);
            s += buf;
        } else
            s += static_cast<char>(c);
    }
    s += '"';
    Line(s);
}

void ExportClass::WriteRawValue(const std::string& name, const std::string& text) { Line(name + " = " + text); }

void ExportClass::WriteObject(const std::string& name, DBObjectClass& object) {
    Line(name + " = " + object.ClassName());
    ++IndentLevel;
    object.Export(*this);
    // Written before the indent is lowered, so the end line stands level with the object's fields.
    Line("end " + object.ClassName());
    --IndentLevel;
}

void ExportClass::WriteBitmap(const std::string& name, const TBitmap& graphic) {
    Line(name + " = @");
    stream_.WriteString(graphic.SaveToBmpBytes());
}

void ExportClass::BeginBinary(const std::string& name) {
    Line(name + " = #");
    // Remembers where the length goes. There is one such position, so a block must be ended before
    // the next begins.
    lengthPosition_ = stream_.Position();
    WriteInt32(0);
}

void ExportClass::WriteInt32(int32_t value) {
    // Lowest byte first, whatever the byte order of the machine; ReadLe32 in the reader expects
    // this order.
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(uint32_t(value) >> 24)};
    stream_.WriteBuffer(b, 4);
}

void ExportClass::WriteSingle(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteInt32(bits);
}

void ExportClass::EndBinary(int32_t count) {
    ZV_ASSERT(lengthPosition_ >= 0, "EndBinary without BeginBinary");
    int64_t end = stream_.Position();
    // The 4 bytes of the length itself do not count: a block of three values gives 12.
    int64_t written = end - lengthPosition_ - 4;
    int32_t length;
    if (count >= 0) {
        ZV_ASSERT(written == int64_t(count) * 4, "binary block length differs from its count");
        length = count * 4;
    } else {
        length = static_cast<int32_t>(written);
    }
    stream_.SetPosition(lengthPosition_);
    WriteInt32(length);
    // Back to the end, or the next line would overwrite the block.
    stream_.SetPosition(end);
    // Marks the block as closed, so a second EndBinary fails the assertion above.
    lengthPosition_ = -1;
}
