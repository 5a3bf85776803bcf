/*
 * Two archive commands that print their results to standard output and answer 0 or 1. InspectUnzip
 * walks the directory once to count the entries, then extracts and compares the two counts.
 * InspectExpand compares the size declared in the file's header with the bytes written, and
 * commits the output only when they agree.
 */
#include "ArchiveCommands.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "foundation/archive/AsyncFileReadStream.h"
#include "foundation/archive/Compress.h"
#include "foundation/archive/Unzip.h"
#include "foundation/archive/ZvStream.h"
#include "foundation/archive/ZvUnzip.h"

int InspectUnzip(const std::string& archive, const std::string& dir) {
    int total = 0, extracted = 0;
    ZipDirectory walker;
    if (OpenZipDirectory(archive, walker) == kZipOk) {
        // The first entry is counted before NextZipEntry is called; any code but kZipOk ends the
        // walk.
        for (int32_t n = kZipOk; n == kZipOk; n = NextZipEntry(walker)) ++total;
        CloseZipDirectory(walker);
    }
    std::string prefix = dir;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    // With dir "out", "out/a.txt" prints as "a.txt"; a name without the prefix prints whole.
    auto name = [&](const ReportRec& rec) {
        return rec.FileName.compare(0, prefix.size(), prefix) == 0 ? rec.FileName.substr(prefix.size()) : rec.FileName;
    };
    int32_t result = UnzipMatching(archive, dir, "*.*", {}, [&](int32_t code, pReportRec rec) {
        if (rec->Status == kUnzipCompleted) {
            ++extracted;
            std::printf("%s 0\n", name(*rec).c_str());
        } else if (rec->Status == kUnzipFailure) {
            std::printf("%s %d\n", name(*rec).c_str(), code);
        } else if (code == kZipSerious) {
            std::printf("%s %d\n", name(*rec).c_str(), rec->Status);
        }
    }, nullptr);
    if (result < 0 && extracted == 0 && total == 0)
        std::printf("%s %d %s\n", archive.c_str(), result, TZvUnzip::ErrorText(result).c_str());
    std::printf("extracted %d of %d\n", extracted, total);
    // Matching counts are not enough: an archive that cannot be opened may give 0 of 0, and its
    // negative result still answers 1.
    return result >= 0 && extracted == total ? 0 : 1;
}

int InspectExpand(const std::string& file, const std::string& out) {
    try {
        int64_t declared = -1;
        {
            TFileStream head(file, TFileStream::fmOpenRead);
            uint8_t h[8];
            // Bytes 4 to 7, lowest first: 00 01 00 00 declares 256. A size of 2^31 or more turns
            // negative and is refused below, as is a header under 8 bytes, which leaves -1.
            if (head.Read(h, 8) == 8) declared = static_cast<int32_t>(h[4] | h[5] << 8 | h[6] << 16 | uint32_t(h[7]) << 24);
        }
        TZvAsyncFileReadStream input(file);
        // OUT appears only complete; a failure leaves whatever was there before.
        TZvReplacingFileStream output(out);
        TZvCompress expander;
        expander.UseStream = true;
        expander.InputStream = &input;
        expander.OutputStream = &output;
        int64_t written = expander.Decompress();
        if (written != declared || declared < 0) {
            std::printf("error: expanded %lld of %lld bytes\n", static_cast<long long>(written),
                        static_cast<long long>(declared));
            return 1;
        }
        output.Commit();
        std::printf("expanded %lld bytes\n", static_cast<long long>(written));
        return 0;
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
}
