// Inflate against zlib on the same 20 MB of text and of binary data, and the
// decode throughput of the two container coders.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/archive/Compress.h"
#include "foundation/archive/ZipDecoder.h"

namespace {

// 20,971,520 bytes. Both inputs are cut to exactly this length, and the inflate checks compare
// their output with it.
constexpr size_t kSize = 20 << 20;

std::string MakeText(size_t n) {
    static const char* words[] = {"road ", "lane ", "curve ", "signal ", "bridge ", "river ", "tree ",
                                  "car ", "section\r\n", "1.250 ", "-3.5 ", "Intersection ", "Width = ",
                                  "Height = ", "{\r\n", "}\r\n", "TurningPointClass ", "0.000125 "};
    std::string s;
    s.reserve(n);
    // A fixed start value gives the same text on every run, so timings can be compared.
    uint32_t x = 12345;
    while (s.size() < n) {
        x = x * 134775813u + 1;
        // The word comes from the upper bits, because the low bits of such a generator repeat
        // after short cycles. The 18 must match the number of words in the list: a larger value
        // would read past its end.
        s += words[(x >> 16) % 18];
        if ((x >> 8) % 7 == 0) s += std::to_string(x % 100000);
    }
    // The last word or number may overshoot n, so the text is cut back and can end in the middle
    // of a word.
    s.resize(n);
    return s;
}

// Mesh-like records: smooth floats, indices, colours and some noise.
std::string MakeBinary(size_t n) {
    std::string s;
    s.reserve(n);
    uint32_t x = 99;
    float px = 0, py = 0, pz = 0;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        // x and y creep upward and z falls by a steady quarter, so successive records resemble
        // each other without being equal.
        px += static_cast<float>((x >> 16) % 100) * 0.01f;
        py += static_cast<float>((x >> 20) % 7) * 0.5f;
        pz -= 0.25f;
        uint32_t idx = (x >> 10) % 4096;
        uint8_t colour[4] = {static_cast<uint8_t>(x >> 24), 128, 64, 255};
        char rec[20];
        std::memcpy(rec, &px, 4);
        std::memcpy(rec + 4, &py, 4);
        std::memcpy(rec + 8, &pz, 4);
        std::memcpy(rec + 12, &idx, 4);
        std::memcpy(rec + 16, colour, 4);
        s.append(rec, 20);
    }
    // At 20 bytes a record kSize holds exactly 1,048,576 records, so nothing is cut there; other
    // sizes may end in a partial record.
    s.resize(n);
    return s;
}

std::string Deflate(const std::string& in) {
    z_stream z{};
    // Negative window bits make a raw deflate stream without zlib header or trailer, which is why
    // ZlibInflate opens it with -15 as well.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the output can take, so the single Z_FINISH call below
    // has room to complete. The string is then shortened to the bytes really written.
    std::string out(deflateBound(&z, in.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Counts and discards what it is given.
class TDiscardStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t count) override {
        total += count;
        return count;
    }
    // Moves nothing: the position is simply the number of bytes written so far.
    int64_t Seek(int64_t, TSeekOrigin) override { return total; }
    int64_t total = 0;
};

// Members are initialised in the order they are declared, so the plain data must stay above the
// packed data made from it.
struct Data {
    std::string text = MakeText(kSize), binary = MakeBinary(kSize);
    std::string textZ = Deflate(text), binaryZ = Deflate(binary);
};
// Built on the first call and kept. The benchmarks call it for their argument, before the timed
// loop starts, so making the data is not measured.
const Data& Inputs() {
    static const Data d;
    return d;
}

void OurInflate(benchmark::State& state, const std::string& packed) {
    for (auto _ : state) {
        TMemoryStream in(packed);
        TDiscardStream out;
        TZipDecoder d(in, out);
        // A raw deflate stream does not state its own length, so the decoder is told it here.
        d.CompressedSize = static_cast<int64_t>(packed.size());
        if (d.ZipDecodeDeflated() != 0 || out.total != static_cast<int64_t>(kSize))
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(d.Crc());
    }
    // Counts unpacked bytes, as the other decoders here do, so their rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void ZlibInflate(benchmark::State& state, const std::string& packed) {
    // One output buffer is overwritten again and again, which works because zlib keeps its own
    // history. The 20 MB take 640 fillings of 32 KiB.
    std::vector<uint8_t> window(32768);
    for (auto _ : state) {
        // zlib gets the same copy of its input and the same CRC of its output.
        std::string in = packed;
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        uLong crc = crc32(0, nullptr, 0);
        int r;
        do {
            z.next_out = window.data();
            z.avail_out = static_cast<uInt>(window.size());
            r = inflate(&z, Z_NO_FLUSH);
            // Only the filled part of the buffer enters the checksum; the last round may leave
            // some of it unused.
            crc = crc32(crc, window.data(), static_cast<uInt>(window.size() - z.avail_out));
        } while (r == Z_OK);
        if (r != Z_STREAM_END || z.total_out != kSize) state.SkipWithError("zlib failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_OurInflate_Text(benchmark::State& s) { OurInflate(s, Inputs().textZ); }
void BM_ZlibInflate_Text(benchmark::State& s) { ZlibInflate(s, Inputs().textZ); }
void BM_OurInflate_Binary(benchmark::State& s) { OurInflate(s, Inputs().binaryZ); }
void BM_ZlibInflate_Binary(benchmark::State& s) { ZlibInflate(s, Inputs().binaryZ); }

std::string Pack(const std::string& data, TCompressMode mode) {
    TMemoryStream in(data), out;
    TZvCompress c;
    c.UseStream = true;
    c.CompressMode = mode;
    c.InputStream = &in;
    c.OutputStream = &out;
    c.Compress();
    return out.AsString();
}

// The size is passed in because the two callers unpack different amounts; it serves both as the
// check and as the byte count for the rate.
void ContainerDecode(benchmark::State& state, const std::string& packed, size_t size) {
    for (auto _ : state) {
        TMemoryStream in(packed);
        TDiscardStream out;
        TZvCompress c;
        c.UseStream = true;
        c.InputStream = &in;
        c.OutputStream = &out;
        if (c.Decompress() != static_cast<int64_t>(size)) state.SkipWithError("decode failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_Lzrw1khDecode_Text(benchmark::State& s) {
    // The library may call a benchmark function several times while it settles the number of
    // iterations; being static, the data is packed only once.
    static const std::string packed = Pack(Inputs().text, TCompressMode::Fast);
    ContainerDecode(s, packed, kSize);
}
void BM_LzhDecode_Text(benchmark::State& s) {
    // Works on the first 4 MB only, and passes that length on so the check and the rate fit the
    // shorter text.
    static const std::string text = Inputs().text.substr(0, 4 << 20);
    static const std::string packed = Pack(text, TCompressMode::Good);
    ContainerDecode(s, packed, text.size());
}

} // namespace

BENCHMARK(BM_OurInflate_Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate_Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurInflate_Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate_Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lzrw1khDecode_Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzhDecode_Text)->Unit(benchmark::kMillisecond);
