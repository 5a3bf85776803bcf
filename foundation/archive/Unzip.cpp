/*
 * Reads ZIP archives through their central directory and extracts matching members below a target
 * folder or into a stream. UnzipMatching opens the directory, checks it against the limits, then
 * hands each matching entry to UnzipMember, which reopens the archive at the member's local
 * header, decodes the data and compares the checksum. A thread-local context carries the report
 * and the running byte total between the two, and a thread-local text keeps the reason of a
 * refusal. The limits and the last report callback are shared by all threads behind one mutex.
 * Listing and size totals use the same directory walker without decoding.
 */
#include "foundation/archive/Unzip.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "foundation/archive/ZvStream.h"
#include "platform/DebugLog.h"
#include "platform/StringList.h"

namespace unzip_impl {

// Guards against an extraction started from a callback of one running on the same thread; extractions
// on two threads (a package unpacked while a scene reads its country rules) are no re-entry.
thread_local bool gInUse = false;
std::atomic<bool> gNoRecurse{false};
// Guards the limits and the global report. Both are copied out under the lock, so it is not held
// while a callback runs.
std::mutex gStateLock;
TUnzipLimits gLimits;
TUnzipReport gGlobalReport;

// ZIP numbers are little-endian and need not be aligned, so they are built byte by byte: 0x34,
// 0x12 gives 0x1234.
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Descriptors owned here close on every path.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    // Swapping hands the old descriptor to the temporary, which closes it at the end of the
    // statement. OpenFolders relies on this to drop each parent as it steps down.
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Empty parts vanish: "/a//b/" gives "a" and "b". The leading slash is lost too, so OpenRoot looks
// at the original text to tell an absolute path.
std::vector<std::string> SplitPath(const std::string& clean) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= clean.size()) {
        size_t slash = clean.find('/', start);
        if (slash == std::string::npos) slash = clean.size();
        if (slash > start) parts.push_back(clean.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Opens the target folder, creating it when missing; the caller chose it.
Fd OpenRoot(const std::string& dir) {
    std::string path;
    for (const auto& part : SplitPath(dir)) {
        // "/out/x" creates "/out" and then "/out/x"; "out/x" creates "out" and then "out/x". The
        // result of mkdir is not needed, because a folder that already exists is normal and the
        // open below decides.
        path += (path.empty() && dir[0] != '/') ? part : "/" + part;
        ::mkdir(path.c_str(), 0755);
    }
    // The path "/" has no parts, so the loop leaves it empty and it has to be restored here.
    if (dir.size() && dir[0] == '/' && path.empty()) path = "/";
    return Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Walks folders below the root without following links; creates the missing
// ones when asked. Answers the folder's descriptor, or -1.
Fd OpenFolders(int root, const std::vector<std::string>& parts, size_t count, bool create) {
    // A duplicate is walked, so closing the steps leaves the caller's root open. With a count of 0
    // the duplicate itself is the answer.
    Fd cur(::dup(root));
    for (size_t i = 0; i < count && cur.fd >= 0; ++i) {
        const char* name = parts[i].c_str();
        // Each name is opened relative to the folder already held, and a link in its place makes
        // the open fail. Replacing a parent afterwards cannot redirect the walk.
        int next = ::openat(cur.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            ::mkdirat(cur.fd, name, 0755);
            next = ::openat(cur.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // A failed open stores -1, which ends the loop and becomes the answer.
        cur = Fd(next);
    }
    return cur;
}

// The percentage saved: 1,000 bytes packed into 250 give 100 - 25,000 / 1,000 = 75. An empty
// member answers 0, which also avoids dividing by zero.
uint8_t Ratio(int64_t size, int64_t compressed) {
    if (size == 0) return 0;
    if (compressed > 21474836) {
        size /= 100;
        compressed /= 100;
        if (size == 0) return 0;
    }
    return static_cast<uint8_t>(100 - compressed * 100 / size);
}

void FillFromEntry(ReportRec& rec, const ZipDirectory& entry) {
    rec.Time = entry.Time;
    rec.Size = entry.UncompressedSize;
    rec.CompressedSize = entry.CompressedSize;
    rec.Attributes = entry.Attributes;
    rec.Method = entry.Method;
    rec.Ratio = Ratio(entry.UncompressedSize, entry.CompressedSize);
}

// The closing report of a walk: the archive with the totals of its members.
void ReportTotals(const TUnzipReport& report, int32_t retcode, const std::string& zip, int64_t size,
                  int64_t compressed) {
    if (!report) return;
    ReportRec rec;
    rec.FileName = zip;
    rec.Time = -1;
    rec.Attributes = -1;
    rec.Method = 0;
    rec.Size = size;
    rec.CompressedSize = compressed;
    rec.Ratio = Ratio(size, compressed);
    rec.Status = kUnzipZipDone;
    report(retcode, &rec);
}

// Unpacks the DOS bit fields. Seconds are stored halved, so 29 means 58; months count from 1, but
// tm_mon from 0; years count from 1980, but tm_year from 1900, so a field of 45 gives 125.
void SetDosTime(int fd, uint32_t dos) {
    std::tm t{};
    t.tm_sec = static_cast<int>((dos & 31) * 2);
    t.tm_min = static_cast<int>((dos >> 5) & 63);
    t.tm_hour = static_cast<int>((dos >> 11) & 31);
    t.tm_mday = static_cast<int>((dos >> 16) & 31);
    t.tm_mon = static_cast<int>(((dos >> 21) & 15)) - 1;
    t.tm_year = static_cast<int>((dos >> 25) & 127) + 80;
    // A negative value lets mktime decide whether daylight saving applied, since the DOS time does
    // not record it.
    t.tm_isdst = -1;
    std::time_t when = std::mktime(&t);
    if (when == static_cast<std::time_t>(-1)) return;
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ::futimens(fd, times);
}

struct InUseGuard {
    bool owned;
    // The exchange answers the former value, so only the guard that turned the flag on owns it. A
    // nested call finds it already true, is turned away, and leaves the outer extraction's flag
    // set when it returns.
    InUseGuard() : owned(!std::exchange(gInUse, true)) {}
    ~InUseGuard() {
        if (owned) gInUse = false;
    }
};

bool FileTargetExists(const std::string& dir, const std::string& clean) {
    Fd root(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) return false;
    auto parts = SplitPath(clean);
    if (parts.empty()) return false;
    Fd parent = OpenFolders(root.fd, parts, parts.size() - 1, false);
    struct stat st;
    // A link counts as an existing target even when it points nowhere, because the link itself is
    // examined.
    return parent.fd >= 0 && ::fstatat(parent.fd, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Set while UnzipMatching runs: its report, its record, and the bytes written
// so far against the total limit.
struct MatchingContext {
    const TUnzipReport* report = nullptr;
    ReportRec* rec = nullptr;
    int64_t written = 0;
};
// Null while a member is extracted directly, outside UnzipMatching. UnzipMember then has no report
// to call and counts from zero against the total limit.
thread_local MatchingContext* tContext = nullptr;

// Why this thread's last extraction was refused, for the user.
thread_local std::string tRefusal;

// A member name as a message shows it: quoted, control characters as \xNN.
std::string Shown(const std::string& name) {
    std::string out = "\"";
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Logs the refusal, keeps the sentence for UnzipRefusal and answers the code, so a caller can
// return the call itself.
int32_t Refuse(const std::string& what, const std::string& rule) {
    DebugLog("unzip: " + what + " refused: " + rule);
    tRefusal = "The member " + Shown(what) + " was refused: " + rule + ".";
    return kZipRefused;
}

int32_t RefusePackage(const std::string& zip, const std::string& rule) {
    DebugLog("unzip: " + zip + " refused: " + rule);
    // The archive's path goes to the log alone; the text for the user speaks of the package.
    tRefusal = "The package was refused: " + rule + ".";
    return kZipRefused;
}

// Why a member name cannot be written below the target folder, or nullptr when it can.
const char* UnsafeMemberName(const std::string& Name, std::string& Clean, bool& IsFolder) {
    std::string s = Name;
    // Backslashes are turned first, so that "..\\x" is caught by the same part check as "../x".
    std::replace(s.begin(), s.end(), '\\', '/');
    IsFolder = false;
    if (s.empty()) return "its name is empty";
    if (s[0] == '/') return "its name is an absolute path";
    if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':')
        return "its name begins with a drive letter";
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return "its name holds a control character";
    // One closing slash marks a folder and is removed. A second one stays, so "a//" becomes "a/"
    // and is refused for its empty last part.
    if (s.back() == '/') {
        IsFolder = true;
        s.pop_back();
    }
    size_t start = 0;
    // The comparison includes the end position, so the piece after a final slash is examined too,
    // even when it is empty.
    while (start <= s.size()) {
        size_t slash = s.find('/', start);
        if (slash == std::string::npos) slash = s.size();
        const std::string part = s.substr(start, slash - start);
        if (part.empty()) return "its name has an empty folder part";
        if (part == "..") return "its name leaves the target folder";
        start = slash + 1;
    }
    Clean = s;
    return nullptr;
}

// What the central directory promises is checked before the first file is
// written: the number of members and their declared sizes against the
// limits, and that no two members share data, the way a few kilobytes of
// entries pointing at one deflated member would unpack to gigabytes.
int32_t CheckDirectory(const std::string& zip, const std::string& spec, const TUnzipLimits& limits) {
    // A walker of its own leaves the caller's standing on the first entry.
    ZipDirectory walker;
    if (OpenZipDirectory(zip, walker) != kZipOk) return kZipBadDirectory;
    struct Span {
        int64_t start, end;
        std::string what;
    };
    // The directory buffer holds four bytes of the end record as well, which are taken off here to
    // get the true end of the span.
    std::vector<Span> spans{{walker.DirectoryOffset,
                             walker.DirectoryOffset + static_cast<int64_t>(walker.Directory.size()) - 4,
                             "the central directory"}};
    int64_t members = 0, declared = 0;
    // Opening has already loaded the first entry, so the body runs before the first step. The
    // other walks in this code follow the same pattern.
    for (int32_t next = kZipOk; next == kZipOk; next = NextZipEntry(walker)) {
        // The limits count matching members, but the overlap check below takes in all entries,
        // matching or not.
        if (MatchesFileSpec(spec, walker.Name)) {
            if (++members > limits.MaxMembers)
                return RefusePackage(zip,
                                     "it has more than " + std::to_string(limits.MaxMembers) + " members");
            // The walker keeps sizes as signed 32-bit numbers; the cast restores large ones. A
            // size of 3,000,000,000 is held as -1,294,967,296 and counts as 3,000,000,000 again
            // here.
            declared += static_cast<uint32_t>(walker.UncompressedSize);
        }
        // Header, name, extra field and data, as the member's own header gives them.
        int64_t start = walker.LocalHeaderOffset, header = 30;
        uint8_t h[30];
        if (walker.File->Seek(start, TSeekOrigin::soBeginning) == start && walker.File->Read(h, 30) == 30 &&
            Get32(h) == 0x04034B50u)
            header += Get16(h + 26) + Get16(h + 28);
        spans.push_back({start, start + header + static_cast<uint32_t>(walker.CompressedSize),
                         "the member " + Shown(walker.Name)});
    }
    if (declared > limits.MaxTotalSize)
        return RefusePackage(zip, "its members declare " + std::to_string(declared) +
                                      " bytes, more than the limit of " +
                                      std::to_string(limits.MaxTotalSize));
    // Once sorted by start, comparing neighbours is enough to find an overlap. Spans that merely
    // touch, one ending at 138 and the next starting there, pass.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].start < spans[i - 1].end)
            return RefusePackage(zip,
                                 "the data of " + spans[i - 1].what + " and " + spans[i].what + " overlap");
    return kZipOk;
}

} // namespace unzip_impl

TUnzipLimits GetUnzipLimits() {
    using namespace unzip_impl;
    std::lock_guard<std::mutex> lock(gStateLock);
    return gLimits;
}

// UnzipMember reads the limits afresh for each member, so a change during a run applies from the
// next member on. The directory check keeps the copy taken at its start.
void SetUnzipLimits(const TUnzipLimits& limits) {
    using namespace unzip_impl;
    std::lock_guard<std::mutex> lock(gStateLock);
    gLimits = limits;
}

// Answers the former value, so a caller can put it back. UnzipMatching reads the flag once before
// its loop, and a change does not affect a run under way.
bool SetNoRecurse(bool Value) {
    return unzip_impl::gNoRecurse.exchange(Value);
}

bool SafeMemberPath(const std::string& Name, std::string& Clean, bool& IsFolder) {
    return unzip_impl::UnsafeMemberName(Name, Clean, IsFolder) == nullptr;
}

std::string UnzipRefusal() {
    return unzip_impl::tRefusal;
}

bool IsZipFile(const std::string& Name) {
    using namespace unzip_impl;
    if (Name.find('.') == std::string::npos || Name.find(".exe") != std::string::npos) return false;
    std::string path = Name;
    std::replace(path.begin(), path.end(), '\\', '/');
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    uint8_t sig[4];
    // The file must begin with a local member header. An archive without members begins with its
    // end record and so is not accepted.
    return f.fd >= 0 && ::read(f.fd, sig, 4) == 4 && Get32(sig) == 0x04034B50u;
}

bool MatchesFileSpec(const std::string& Spec, const std::string& Name) {
    using namespace unzip_impl;
    // "*.*" takes names without a dot too, unlike the general matching below.
    if (Spec.empty() || Spec == "*.*") return true;
    // Users write patterns with either separator; member names carry '/'.
    std::string spec = UpperCase(Spec), name = UpperCase(Name);
    std::replace(spec.begin(), spec.end(), '\\', '/');
    std::replace(name.begin(), name.end(), '\\', '/');
    // Each (pattern, name) position is decided once, so many stars stay cheap.
    // A lone trailing "*" takes whatever is left, so "a**" still needs one more
    // character; otherwise a star matches nothing here or one more character.
    const size_t ns = spec.size(), nn = name.size();
    // One cell for each pair of positions, both ends included; -1 means undecided. The table keeps
    // its size during the recursion, so the reference taken into it stays valid.
    std::vector<int8_t> memo((ns + 1) * (nn + 1), -1);
    auto match = [&](auto&& self, size_t s, size_t n) -> bool {
        int8_t& known = memo[s * (nn + 1) + n];
        if (known >= 0) return known != 0;
        bool result;
        // Tested before the end of the name, so "a*" matches "a" itself.
        if (ns - s == 1 && spec[s] == '*')
            result = true;
        else if (n == nn)
            result = s == ns;
        else if (s == ns)
            result = false;
        else if (spec[s] == '*')
            result = self(self, s + 1, n) || self(self, s, n + 1);
        else
            result = (spec[s] == '?' || spec[s] == name[n]) && self(self, s + 1, n + 1);
        known = result ? 1 : 0;
        return result;
    };
    return match(match, 0, 0);
}

int32_t OpenZipDirectory(const std::string& Name, ZipDirectory& Walker) {
    using namespace unzip_impl;
    CloseZipDirectory(Walker);
    try {
        Walker.File = std::make_unique<TFileStream>(Name, TFileStream::fmOpenRead);
    } catch (const EStreamError&) {
        return kZipFileError;
    }
    TFileStream& f = *Walker.File;
    int64_t size = f.Size();
    if (size <= 0) return kZipFileError;
    const int64_t kWindowSize = 4096;
    // The end record is sought from the back of the file, because an archive comment of unknown
    // length may follow it.
    int64_t start = std::max<int64_t>(0, size - kWindowSize);
    std::vector<uint8_t> window;
    int64_t end = -1;
    for (;;) {
        int64_t len = std::min<int64_t>(kWindowSize, size - start);
        window.resize(static_cast<size_t>(len));
        if (f.Seek(start, TSeekOrigin::soBeginning) != start || f.Read(window.data(), len) != len)
            return kZipFileError;
        // Going backwards finds the last signature first. Starting 22 bytes before the end leaves
        // room for a whole record; a shorter window skips the loop.
        for (int64_t i = len - 22; i >= 0; --i) {
            if (Get32(&window[static_cast<size_t>(i)]) == 0x06054B50u) {
                end = start + i;
                break;
            }
        }
        if (end >= 0) break;
        if (start == 0) return kZipFileError;
        // Windows overlap by 22 bytes, so a record cut by one border lies whole in the next
        // window. A file of 10,000 bytes is read from 5,904, then 1,830, then 0.
        start = std::max<int64_t>(0, start - (kWindowSize - 22));
    }
    uint8_t rec[22];
    if (f.Seek(end, TSeekOrigin::soBeginning) != end || f.Read(rec, 22) != 22) return kZipFileError;
    int64_t cdStart = Get32(rec + 16);
    // An entry takes at least 46 bytes, so an end record closer to the start leaves no room for
    // one. The second test keeps the length below from going negative.
    if (end < 46 || cdStart > end) return kZipBadDirectory;
    // The four extra bytes are the end record's signature, which gives NextZipEntry its stop mark.
    int64_t cdLen = end - cdStart + 4;
    Walker.Directory.resize(static_cast<size_t>(cdLen));
    Walker.DirectoryOffset = cdStart;
    if (f.Seek(cdStart, TSeekOrigin::soBeginning) != cdStart) return kZipFileError;
    if (f.Read(Walker.Directory.data(), cdLen) != cdLen) return kZipBadDirectory;
    Walker.Position = 0;
    // Success means that the first entry is already loaded. An archive without entries answers
    // kZipNoMoreItems and is closed again.
    int32_t r = NextZipEntry(Walker);
    if (r != kZipOk) CloseZipDirectory(Walker);
    return r;
}

int32_t NextZipEntry(ZipDirectory& Walker) {
    using namespace unzip_impl;
    const auto* d = reinterpret_cast<const uint8_t*>(Walker.Directory.data());
    // Limiting the position to the buffer size keeps the unsigned subtraction from wrapping.
    size_t left = Walker.Directory.size() - std::min(Walker.Position, Walker.Directory.size());
    const uint8_t* p = d + (Walker.Directory.size() - left);
    if (left >= 4 && Get32(p) == 0x06054B50u) return kZipNoMoreItems;
    if (left < 46 || Get32(p) != 0x02014B50u) return kZipNoMoreItems;
    size_t nameLen = Get16(p + 28), extraLen = Get16(p + 30), commentLen = Get16(p + 32);
    // Name, extra field and comment must lie inside the buffer before the name is read or the
    // position moved past them.
    if (left < 46 + nameLen + extraLen + commentLen) return kZipNoMoreItems;
    Walker.Flags = Get16(p + 8);
    Walker.Method = Get16(p + 10);
    Walker.Time = static_cast<int32_t>(Get32(p + 12));
    Walker.Crc = Get32(p + 16);
    Walker.CompressedSize = static_cast<int32_t>(Get32(p + 20));
    Walker.UncompressedSize = static_cast<int32_t>(Get32(p + 24));
    // The host byte 0 means DOS, where the low byte of the external attributes holds the DOS
    // flags. For other hosts it is not read as such and 0 is stored.
    Walker.Attributes = p[5] == 0 ? p[38] : 0;
    Walker.LocalHeaderOffset = Get32(p + 42);
    Walker.Name.assign(reinterpret_cast<const char*>(p + 46), std::min<size_t>(nameLen, 259));
    // Steps by the full name length even when the kept name was cut to 259 bytes, so the next
    // entry is still found.
    Walker.Position += 46 + nameLen + extraLen + commentLen;
    return kZipOk;
}

// Releases the file and buffer but leaves the fields of the last entry as they were. Closing twice
// does no harm, and OpenZipDirectory closes first so that a walker can be reused.
void CloseZipDirectory(ZipDirectory& Walker) {
    using namespace unzip_impl;
    Walker.File.reset();
    Walker.Directory.clear();
    Walker.Position = 0;
}

int32_t UnzipMember(const std::string& ZipFile, const std::string& TargetDirectory,
                    const std::string& MemberName, int64_t LocalHeaderOffset, const TUnzipProgress& Progress,
                    const std::atomic<bool>* Cancel, TStream* TargetStream, const TZipKnownSizes* Known,
                    int64_t MaxBytes) {
    using namespace unzip_impl;
    // Held for the whole call, callbacks included, so extracting another member from a callback on
    // this thread answers kZipInUse.
    InUseGuard guard;
    if (!guard.owned) return kZipInUse;
    // Within UnzipMatching the text was cleared at the start of the run and must last until its
    // end, so it is cleared here for direct calls alone.
    if (!tContext) tRefusal.clear();
    const TUnzipLimits limits = GetUnzipLimits();

    std::unique_ptr<TFileStream> archive;
    try {
        archive = std::make_unique<TFileStream>(ZipFile, TFileStream::fmOpenRead);
    } catch (const EStreamError&) {
        return kZipCantOpen;
    }
    uint8_t h[30];
    if (LocalHeaderOffset < 0 ||
        archive->Seek(LocalHeaderOffset, TSeekOrigin::soBeginning) != LocalHeaderOffset)
        return kZipReadError;
    if (archive->Read(h, 30) != 30 || Get32(h) != 0x04034B50u) return kZipCorrupt;
    uint16_t flags = Get16(h + 6), method = Get16(h + 8);
    uint32_t dosTime = Get32(h + 10), expectedCrc = Get32(h + 14);
    int64_t csize = Get32(h + 18), usize = Get32(h + 22);
    // Bit 3 says that the sizes and the checksum follow the data, so the header's own values
    // cannot be used.
    const bool deferred = (flags & 8) != 0;
    if (deferred) {
        csize = usize = kZipUnknownSize;
        // The central directory knows what the local header defers; without it
        // a stored member's end could not be found.
        if (Known && Known->CompressedSize >= 0 && method != 1) {
            csize = Known->CompressedSize;
            usize = Known->UncompressedSize;
        }
    }
    // Stored, shrunk, imploded and deflated members are handled. This and the encryption test come
    // before the target is opened, so a member turned away here leaves an existing file untouched.
    if (method != 0 && method != 1 && method != 6 && method != 8) return kZipUnsupported;
    if (flags & 1) return kZipEncrypted;
    // The lengths come from the local header, since its extra field may differ from the one in the
    // central directory.
    int64_t dataAt = LocalHeaderOffset + 30 + Get16(h + 26) + Get16(h + 28);
    if (archive->Seek(dataAt, TSeekOrigin::soBeginning) != dataAt) return kZipReadError;

    // The target: a stream to append to, or a file reached without following links.
    Fd parent, file;
    std::string leaf;
    std::unique_ptr<TStream> fileStream;
    TStream* out = TargetStream;
    int64_t streamStart = 0;
    if (TargetStream) {
        // The starting end is kept so that a failure can cut off what this member appended.
        streamStart = TargetStream->Seek(0, TSeekOrigin::soEnd);
    } else {
        std::string clean;
        bool folder = false;
        if (const char* problem = UnsafeMemberName(MemberName, clean, folder))
            return Refuse(MemberName, problem);
        Fd root = OpenRoot(TargetDirectory);
        if (root.fd < 0) return kZipWriteError;
        auto parts = SplitPath(clean);
        parent = OpenFolders(root.fd, parts, folder ? parts.size() : parts.size() - 1, true);
        if (parent.fd < 0) return kZipWriteError;
        // A folder member is complete once its path exists; it has no data to decode.
        if (folder) return kZipOk;
        leaf = parts.back();
        // An existing file is emptied and reused, but a link in its place makes the open fail
        // instead of being followed.
        file = Fd(
            ::openat(parent.fd, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (file.fd < 0) return kZipWriteError;
        fileStream = std::make_unique<TZvHandleStream>(file.fd);
        out = fileStream.get();
    }

    TZipDecoder decoder(*archive, *out);
    decoder.Flags = flags;
    decoder.CompressedSize = csize;
    decoder.UncompressedSize = usize;
    // The smaller of the caller's cap and what is left of the total limit. With a limit of 1,000
    // and 700 written, a cap of 500 gives 300 and a cap of 200 gives 200. Raising a negative cap
    // to 0 keeps the clamp's upper bound from falling below its lower one.
    decoder.MaxOutput = std::clamp<int64_t>(limits.MaxTotalSize - (tContext ? tContext->written : 0), 0,
                                            std::max<int64_t>(MaxBytes, 0));
    decoder.MaxRatio = limits.MaxRatio;
    decoder.OnProgress = Progress;
    decoder.Cancel = Cancel;
    if (tContext && tContext->report && *tContext->report) {
        MatchingContext* ctx = tContext;
        // The record belongs to UnzipMatching and already describes this member; only its status
        // is set before each report of written bytes.
        decoder.OnWrite = [ctx](int64_t bytes) {
            ctx->rec->Status = kUnzipContinue;
            (*ctx->report)(static_cast<int32_t>(bytes), ctx->rec);
        };
    }
    int32_t r;
    switch (method) {
    case 0:
        r = decoder.ZipDecodeStored();
        break;
    case 1:
        r = decoder.ZipDecodeShrunk();
        break;
    case 6:
        r = decoder.ZipDecodeImploded();
        break;
    default:
        r = decoder.ZipDecodeDeflated();
        break;
    }
    // A dynamic-block header fault is corrupt data like any other.
    if (r == 1) r = kZipCorrupt;
    // The deferred checksum stands after the data, so it can be read only once decoding has ended,
    // and it must be read before the comparison below.
    if (r == kZipOk && deferred && !decoder.ReadDescriptorCrc(expectedCrc)) r = kZipReadError;
    if (r == kZipOk && decoder.Crc() != expectedCrc) r = kZipCrcError;
    // Bytes of a failed member count as well, because they were written before the failure.
    if (tContext) tContext->written += decoder.BytesWritten();
    if (r == kZipRefused) Refuse(MemberName, decoder.Refusal());
    if (r != kZipOk) {
        if (TargetStream) {
            TargetStream->SetSize(streamStart);
        } else {
            // The file is closed first and then removed through the parent descriptor still held,
            // so the removal acts in the folder where it was created.
            file = Fd();
            ::unlinkat(parent.fd, leaf.c_str(), 0);
        }
        return r;
    }
    if (Progress) {
        int32_t done = 100;
        Progress(done);
    }
    if (!TargetStream) {
        // Set after the data is written, since writing would move the modification time again.
        SetDosTime(file.fd, dosTime);
        // A read-only member stays read-only; nothing ever clears it again.
        if (Known && (Known->Attributes & 1)) ::fchmod(file.fd, 0444);
    }
    return kZipOk;
}

int32_t UnzipMatching(const std::string& ZipFile, const std::string& TargetDirectory,
                      const std::string& FileSpec, const TUnzipQuestion& Question, const TUnzipReport& Report,
                      TStream* TargetStream, const std::atomic<bool>* Cancel) {
    using namespace unzip_impl;
    tRefusal.clear();
    if (ZipFile.empty() || (TargetDirectory.empty() && !TargetStream)) return kZipMissingParameter;
    std::string target = TargetDirectory;
    std::replace(target.begin(), target.end(), '\\', '/');
    // The closing slash serves the names in reports; UnzipMember gets the caller's folder as it
    // was given.
    if (!target.empty() && target.back() != '/') target += '/';
    if (!IsZipFile(ZipFile)) return kZipNotZip;
    ReportRec rec;
    ZipDirectory walker;
    if (OpenZipDirectory(ZipFile, walker) != kZipOk) return kZipBadDirectory;
    if (Report) {
        rec.FileName = ZipFile;
        rec.Size = ZipContentSizes(ZipFile, rec.CompressedSize);
        rec.Ratio = Ratio(rec.Size, rec.CompressedSize);
        rec.Status = kUnzipNewZip;
        Report(kUnzipNewZip, &rec);
    }
    {
        std::lock_guard<std::mutex> lock(gStateLock);
        // Kept for a later UnzipWithGlobalCallbacks, which then reports to the same place. An
        // empty report replaces the former one too.
        gGlobalReport = Report;
    }
    const TUnzipLimits limits = GetUnzipLimits();
    if (int32_t r = CheckDirectory(ZipFile, FileSpec, limits); r != kZipOk) {
        CloseZipDirectory(walker);
        // A fresh record drops the archive sizes filled in above, so the failure is reported
        // without them and followed by closing totals of zero.
        rec = ReportRec{};
        rec.FileName = ZipFile;
        rec.Status = kUnzipFailure;
        if (Report) Report(r, &rec);
        ReportTotals(Report, kUnzipZipDone, ZipFile, 0, 0);
        return r;
    }
    MatchingContext ctx{&Report, &rec, 0};
    struct ContextScope {
        MatchingContext* saved;
        // The former context is put back on every way out, so a run nested in a callback does not
        // leave the outer one pointing at a dead frame.
        explicit ContextScope(MatchingContext* c) : saved(tContext) { tContext = c; }
        ~ContextScope() { tContext = saved; }
    } scope(&ctx);

    const bool noRecurse = gNoRecurse.load();
    int32_t handled = 0, failure = kZipOk;
    int64_t totalSize = 0, totalCompressed = 0;
    for (int32_t next = kZipOk; next == kZipOk; next = NextZipEntry(walker)) {
        if (!MatchesFileSpec(FileSpec, walker.Name)) continue;
        totalSize += walker.UncompressedSize;
        totalCompressed += walker.CompressedSize;
        std::string member = walker.Name;
        std::replace(member.begin(), member.end(), '\\', '/');
        const bool isFolder = !member.empty() && member.back() == '/';
        if (noRecurse) {
            // Without folders "a/b.rd" becomes "b.rd", and the folder "a/" becomes an empty name,
            // which the quiet flag then passes over.
            size_t cut = member.find_last_of("/:");
            if (cut != std::string::npos) member = member.substr(cut + 1);
        }
        const bool quiet = isFolder && noRecurse;
        rec.FileName = target + member;
        FillFromEntry(rec, walker);
        rec.IsDirectory = isFolder;
        rec.Status = kUnzipBegin;
        if (Report && !quiet) Report(kUnzipBegin, &rec);

        std::string clean;
        bool folder = false;
        // The question is put only for an existing target that is not a folder member. Extraction
        // to a stream never asks, and without a question the file is overwritten.
        if (!TargetStream && !member.empty() && SafeMemberPath(member, clean, folder) &&
            FileTargetExists(TargetDirectory, clean) && !folder) {
            if (Question && !Question(&rec)) {
                rec.Status = kUnzipContinue;
                rec.Method = 9;
                if (Report) Report(static_cast<int32_t>(rec.Size), &rec);
                // A member the user chose to keep counts as handled, so declining all of them does
                // not look like an empty package.
                ++handled;
                continue;
            }
        }
        int32_t r = kZipOk;
        if (!quiet) {
            // The central directory's sizes go along for members whose local header defers them,
            // and the attributes for the read-only bit.
            TZipKnownSizes known{walker.CompressedSize, walker.UncompressedSize, walker.Attributes};
            r = UnzipMember(ZipFile, TargetDirectory, member, walker.LocalHeaderOffset, {}, Cancel,
                            TargetStream, &known);
        }
        if (r == kZipOk) {
            ++handled;
            rec.Status = kUnzipCompleted;
            if (Report && !quiet) Report(kUnzipCompleted, &rec);
            continue;
        }
        rec.Status = kUnzipFailure;
        failure = r;
        // Either group ends the run at the first failing member, and members extracted earlier
        // stay where they are. The first group reports its own code and goes on to the closing
        // totals; the second reports kZipSerious and returns without them.
        switch (r) {
        case kZipCrcError:
        case kZipWriteError:
        case kZipUnsupported:
        case kZipEncrypted:
        case kZipRefused:
            if (Report) Report(r, &rec);
            break;
        case kZipReadError:
        case kZipCorrupt:
        case kZipAborted:
        case kZipInUse:
        case kZipBadDirectory:
        case kZipFileError:
        case kZipCantOpen:
            rec.Status = r;
            if (Report) Report(kZipSerious, &rec);
            CloseZipDirectory(walker);
            return r;
        default:
            break;
        }
        break;
    }
    CloseZipDirectory(walker);
    ReportTotals(Report, kUnzipZipDone, ZipFile, totalSize, totalCompressed);
    // An incomplete package is never reported as a success.
    return failure != kZipOk ? failure : handled;
}

int32_t UnzipWithGlobalCallbacks(const std::string& ZipFile, const std::string& TargetDirectory,
                                 const std::string& FileSpec) {
    using namespace unzip_impl;
    TUnzipReport report;
    {
        std::lock_guard<std::mutex> lock(gStateLock);
        // Copied out so that the lock is free again before UnzipMatching takes it; the mutex is
        // not recursive.
        report = gGlobalReport;
    }
    return UnzipMatching(ZipFile, TargetDirectory, FileSpec, {}, report, nullptr);
}

int32_t ViewZipEntries(const std::string& ZipFile, const std::string& FileSpec, const TUnzipReport& Report) {
    using namespace unzip_impl;
    if (ZipFile.empty()) return kZipMissingParameter;
    if (!IsZipFile(ZipFile)) return kZipNotZip;
    ZipDirectory walker;
    if (OpenZipDirectory(ZipFile, walker) != kZipOk) return kZipBadDirectory;
    ReportRec rec;
    int32_t count = 0;
    int64_t totalSize = 0, totalCompressed = 0;
    for (int32_t next = kZipOk; next == kZipOk; next = NextZipEntry(walker)) {
        if (!MatchesFileSpec(FileSpec, walker.Name)) continue;
        totalSize += walker.UncompressedSize;
        totalCompressed += walker.CompressedSize;
        rec.FileName = walker.Name;
        FillFromEntry(rec, walker);
        rec.IsDirectory = !walker.Name.empty() && (walker.Name.back() == '/' || walker.Name.back() == '\\');
        rec.Status = kUnzipContinue;
        ++count;
        // Entries are reported with code 0, and the closing report carries the count instead.
        if (Report) Report(0, &rec);
    }
    CloseZipDirectory(walker);
    ReportTotals(Report, count, ZipFile, totalSize, totalCompressed);
    return count;
}

int64_t ZipContentSizes(const std::string& ZipFile, int64_t& CompressedTotal) {
    using namespace unzip_impl;
    CompressedTotal = 0;
    struct stat st;
    if (::stat(ZipFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // A regular file that is not a ZIP counts with its own size in both totals.
    int64_t total = st.st_size;
    CompressedTotal = st.st_size;
    if (IsZipFile(ZipFile)) {
        // Both totals start again from zero for an archive, so one whose directory cannot be
        // opened answers 0 rather than its file size.
        total = CompressedTotal = 0;
        ZipDirectory walker;
        if (OpenZipDirectory(ZipFile, walker) == kZipOk) {
            for (int32_t next = kZipOk; next == kZipOk; next = NextZipEntry(walker)) {
                total += walker.UncompressedSize;
                CompressedTotal += walker.CompressedSize;
            }
            CloseZipDirectory(walker);
        }
    }
    return total;
}
