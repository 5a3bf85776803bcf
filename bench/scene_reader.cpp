// Read throughput of the scene reader against merely splitting the same bytes into lines.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "BenchBrief.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"

namespace {

// About 50 MB of field lines, nested objects and binary blocks.
const std::string& SceneText() {
    // Built on the first call and kept, so both benchmarks work on identical bytes and generating
    // them is never timed.
    static const std::string text = [] {
        TMemoryStream out;
        ExportClass w(out);
        // Indents by the current level, so IndentLevel has to be lowered before the call for the
        // end line to align with its opening line.
        auto endLine = [&](const std::string& cls) {
            out.WriteString(std::string(static_cast<size_t>(w.IndentLevel), ' ') + "end " + cls + "\r\n");
        };
        w.WriteString("product", "KavroRoad");
        w.WriteString("version", "1.03.28");
        w.WriteRawValue("project", "ProjectClass");
        w.IndentLevel = 1;
        int group = 0;
        // The size is checked only between groups, so the text overshoots the limit by up to one
        // group. Setting SCENE_SMALL, to whatever value, cuts the limit to 3000 bytes for a quick
        // run.
        while (out.Size() < (std::getenv("SCENE_SMALL") ? 3000 : 50 * 1000 * 1000)) {
            w.WriteRawValue("group", "DBObjectArrayClass");
            ++w.IndentLevel;
            // Has to match the number of items the loop below writes.
            w.WriteNumber("arrayCount", 20);
            for (int i = 1; i <= 20; ++i) {
                w.WriteRawValue("arrayItem[" + std::to_string(i) + "]", "DBObjectArrayClass");
                ++w.IndentLevel;
                w.WriteNumber("visibilityGroup", i);
                w.WriteBoolean("displayedIn[3]", i % 2 == 0);
                w.WriteNumber("position.x", 12345.678 + i * 0.25);
                w.WriteNumber("position.y", -87.125 * i);
                w.WriteNumber("position.z", 45678.9012345 - i);
                // The quotes around the group number put quotation marks inside a string value, so
                // the reader meets that case in every item.
                w.WriteString("name", "Object \"" + std::to_string(group) + "\" number " + std::to_string(i));
                w.WriteRawValue("block", "<1.5, 2.25, -3.125, 4e3, 5>");
                w.BeginBinary("mesh");
                for (int k = 0; k < 24; ++k) w.WriteSingle(k * 0.5f + i);
                // The count passed here must equal the singles written since BeginBinary.
                w.EndBinary(24);
                --w.IndentLevel;
                endLine("DBObjectArrayClass");
            }
            --w.IndentLevel;
            endLine("DBObjectArrayClass");
            ++group;
        }
        w.IndentLevel = 0;
        endLine("ProjectClass");
        std::string fixed = out.AsString();
        // Binary mode keeps the CR LF line ends, so the dumped file holds the same bytes the
        // benchmarks read.
        if (const char* dump = std::getenv("SCENE_DUMP")) std::ofstream(dump, std::ios::binary) << fixed;
        return fixed;
    }();
    return text;
}

// Stream and reader are made anew in each pass because reading uses the stream up. BM_SplitLines
// also sets up its stream inside the loop, so both carry that cost.
void BM_ReadScene(benchmark::State& state) {
    const std::string& text = SceneText();
    for (auto _ : state) {
        TMemoryStream stream(text);
        ImportClass reader(stream);
        benchmark::DoNotOptimize(reader.TopObject());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The floor to compare the reader with: it finds line ends and copies each line, but interprets
// nothing. The CR stays on the line.
void BM_SplitLines(benchmark::State& state) {
    const std::string& text = SceneText();
    for (auto _ : state) {
        TMemoryStream stream(text);
        std::string line;
        std::string buffer(1 << 16, '\0');
        size_t lines = 0;
        for (;;) {
            int64_t n = stream.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
            if (n <= 0) break;
            const char* p = buffer.data();
            const char* end = p + n;
            while (p < end) {
                const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
                // The rest of the buffer is an unfinished line. It stays in line and the next read
                // continues it: "ab\ncd" followed by "ef\n" yields "ab" and "cdef". The text ends
                // with a line feed, so nothing is left over at the end.
                if (!lf) {
                    line.append(p, end);
                    break;
                }
                line.append(p, lf);
                ++lines;
                line.clear();
                p = lf + 1;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

} // namespace

BENCHMARK(BM_ReadScene)->Unit(benchmark::kMillisecond)->MinTime(bench_brief::MinTime(2));
BENCHMARK(BM_SplitLines)->Unit(benchmark::kMillisecond)->MinTime(bench_brief::MinTime(2));
