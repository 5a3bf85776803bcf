/*
 * Downloads an http, https or file address into a .part file beside the target and renames it only
 * once the transfer has succeeded. DownloadFile checks its arguments, fills unset limits from the
 * settings, then drives one libcurl transfer in a poll loop. WriteBody and Progress run inside
 * that loop and leave their findings in a shared Transfer, which is read afterwards to choose the
 * error message. Failures leave as exceptions, and PartFile, EasyHandle and MultiHandle release
 * the file and the handles on the way out.
 */
#include "platform/Download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

#include "platform/IniSettings.h"

namespace platform {

namespace {

constexpr int64_t kDefaultCapMiB = 1024;
constexpr int64_t kDefaultConnectSeconds = 30;
constexpr int64_t kDefaultLowSpeedBytes = 1024;
constexpr int64_t kDefaultLowSpeedSeconds = 30;
// How often a transfer waiting on the network looks at its cancel flag.
constexpr int kCancelPollMs = 100;

// What the callbacks learn during one transfer; libcurl is C, so nothing may be thrown through it.
struct Transfer {
    int fd = -1;
    int64_t received = 0;
    int64_t cap = 0;
    const TDownloadOptions* options = nullptr;
    // Last figures passed to OnProgress; -1 makes the first report, even 0 of 0, count as a
    // change.
    int64_t shownNow = -1, shownTotal = -1;
    bool cancelled = false;
    bool tooLarge = false;
    int writeErrno = 0;
    std::exception_ptr callbackError;
};

bool CancelRequested(Transfer& t) {
    // The request latches: once seen, clearing the caller's flag does not revive the transfer.
    if (t.options->Cancel && t.options->Cancel->load()) t.cancelled = true;
    return t.cancelled;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (CancelRequested(t)) return 0;
    // Checked before writing, so the file never exceeds the cap: with a cap of 100 and 90
    // received, 10 more bytes pass and 11 are refused. Returning 0 for a non-empty block makes
    // libcurl abort.
    if (t.received + static_cast<int64_t>(n) > t.cap) {
        t.tooLarge = true;
        return 0;
    }
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(t.fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A result of 0 sets no errno, so it is reported as a full disk rather than looping
            // forever.
            t.writeErrno = w < 0 ? errno : ENOSPC;
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    t.received += static_cast<int64_t>(n);
    return n;
}

int Progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (CancelRequested(t)) return 1;
    // libcurl calls this repeatedly even when nothing has moved, so unchanged figures are not
    // passed on.
    if (t.options->OnProgress && (dlnow != t.shownNow || dltotal != t.shownTotal)) {
        t.shownNow = dlnow;
        t.shownTotal = dltotal;
        try {
            t.options->OnProgress(dlnow, dltotal);
        } catch (...) {
            t.callbackError = std::current_exception();
            return 1;
        }
    }
    // The callback may have asked to stop.
    return CancelRequested(t) ? 1 : 0;
}

void GlobalInit() {
    // Global set-up must happen once before an easy handle is made, even when several threads
    // start downloads together.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyHandle {
    CURL* h = curl_easy_init();
    ~EasyHandle() {
        if (h) curl_easy_cleanup(h);
    }
};

// The transfer runs under a multi handle so that waiting on a silent server never blocks longer than
// a poll: the cancel flag is looked at between polls, whatever the server does.
struct MultiHandle {
    CURLM* m = curl_multi_init();
    CURL* added = nullptr;
    // Declared after EasyHandle in DownloadFile, this is destroyed first, so the easy handle is
    // detached before it is freed.
    ~MultiHandle() {
        if (added) curl_multi_remove_handle(m, added);
        if (m) curl_multi_cleanup(m);
    }
};

int64_t SettingOrDefault(const char* key, int64_t fallback) {
    const int64_t value = TIniSettings().ReadInteger("Download", key, fallback);
    // Zero or a negative setting falls back to the default, so the settings cannot switch a limit
    // off.
    return value < 1 ? fallback : value;
}

// Removes the partial file unless the transfer completed.
struct PartFile {
    std::string path;
    int fd = -1;
    bool keep = false;
    ~PartFile() {
        if (fd >= 0) ::close(fd);
        if (!keep) ::unlink(path.c_str());
    }
};

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// Said outright: libcurl would otherwise guess a scheme for a bare name and go to the network.
bool KnownScheme(const std::string& address) {
    for (const char* scheme : {"http://", "https://", "file://"})
        if (strncasecmp(address.c_str(), scheme, std::strlen(scheme)) == 0) return true;
    return false;
}

} // namespace

int64_t DownloadSizeCap() {
    // Mebibytes to bytes: the default 1024 gives 1073741824.
    return SettingOrDefault("MaxSizeMB", kDefaultCapMiB) * 1024 * 1024;
}

void FillDownloadLimits(TDownloadOptions& options) {
    if (options.MaxBytes <= 0) options.MaxBytes = DownloadSizeCap();
    if (options.ConnectTimeoutSeconds <= 0)
        options.ConnectTimeoutSeconds = SettingOrDefault("ConnectTimeoutS", kDefaultConnectSeconds);
    if (options.LowSpeedBytes <= 0)
        options.LowSpeedBytes = SettingOrDefault("LowSpeedBytes", kDefaultLowSpeedBytes);
    if (options.LowSpeedSeconds <= 0)
        options.LowSpeedSeconds = SettingOrDefault("LowSpeedSeconds", kDefaultLowSpeedSeconds);
}

int64_t DownloadFile(const std::string& address, const std::string& fileName, const TDownloadOptions& given) {
    if (address.empty()) throw EDownloadError("No address to download from.");
    if (!KnownScheme(address))
        throw EDownloadError("The address " + Quoted(address) + " is not an http, https or file address.");
    if (fileName.empty()) throw EDownloadError("No file to download " + Quoted(address) + " into.");
    // The caller's options are const, so limits are filled in a copy; Transfer points at it, and
    // it outlives the transfer.
    TDownloadOptions options = given;
    FillDownloadLimits(options);
    GlobalInit();

    PartFile part;
    // In the same directory as the target, so the final rename stays on one file system and
    // replaces the target in one step.
    part.path = fileName + ".part";
    // A link planted at the partial name is not followed.
    part.fd = ::open(part.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (part.fd < 0) {
        const int e = errno;
        part.keep = true; // not ours to remove
        throw EDownloadError("Cannot write " + Quoted(part.path) + ": " + std::strerror(e) + ".");
    }

    Transfer t;
    t.fd = part.fd;
    t.options = &options;
    t.cap = options.MaxBytes;

    EasyHandle easy;
    if (!easy.h) throw EDownloadError("The download could not be started.");
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* h = easy.h;
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A server may send us on only to another web address, never to a local file.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    // Without this an error page sent with status 400 or above would be stored as the file.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for timeouts, which would not suit a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    // Lets libcurl refuse an announced length over the cap at once; WriteBody's count covers a
    // length that was not announced.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.cap));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    // A hostile or broken server must not hold the program: connecting has a deadline, and a transfer
    // that all but stops (headers and then nothing, a byte now and then, no answer at all) fails.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.ConnectTimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(options.LowSpeedBytes));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.LowSpeedSeconds));

    MultiHandle multi;
    if (!multi.m || curl_multi_add_handle(multi.m, h) != CURLM_OK)
        throw EDownloadError("The download could not be started.");
    multi.added = h;
    CURLcode rc = CURLE_OK;
    bool finished = false;
    for (;;) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(multi.m, &running);
        if (mc != CURLM_OK) {
            rc = CURLE_RECV_ERROR;
            std::snprintf(errorText, sizeof errorText, "%s", curl_multi_strerror(mc));
            break;
        }
        int left = 0;
        // The transfer's own result arrives only as a message here; curl_multi_perform reports
        // just the state of the multi handle.
        while (CURLMsg* msg = curl_multi_info_read(multi.m, &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
                rc = msg->data.result;
                finished = true;
            }
        // finished is tested first, so a cancel raised after completion is not looked at and does
        // not discard the file.
        if (finished || running == 0 || t.callbackError || CancelRequested(t)) break;
        if (curl_multi_poll(multi.m, nullptr, 0, kCancelPollMs, nullptr) != CURLM_OK) {
            rc = CURLE_RECV_ERROR;
            break;
        }
    }
    // The caller gets its own exception back, ahead of any EDownloadError; unwinding still removes
    // the partial file.
    if (t.callbackError) std::rethrow_exception(t.callbackError);
    // Ended without a word from libcurl: never taken for a whole file.
    if (!finished && !t.cancelled && rc == CURLE_OK) rc = CURLE_RECV_ERROR;

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    const char* scheme = nullptr;
    curl_easy_getinfo(h, CURLINFO_SCHEME, &scheme);
    const bool web = scheme && (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0);
    const std::string from = " from " + Quoted(address);

    // The flags come before the libcurl codes, because stopping from a callback yields only a
    // general write or abort error that hides the reason.
    if (t.cancelled) throw EDownloadError("The download" + from + " was cancelled.");
    if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        throw EDownloadError("The download" + from + " is larger than the size cap of " +
                             std::to_string(t.cap) + " bytes.");
    if (t.writeErrno)
        throw EDownloadError("Cannot write " + Quoted(part.path) + ": " + std::strerror(t.writeErrno) + ".");
    // FAILONERROR covers 400 and up; the range test also rejects leftovers such as a 304. A file
    // address has no HTTP status, so web exempts it.
    if (rc == CURLE_HTTP_RETURNED_ERROR || (rc == CURLE_OK && web && (status < 200 || status > 299)))
        throw EDownloadError("The server answered HTTP status " + std::to_string(status) + from + ".");
    // The address itself was checked, so only a redirect can lead elsewhere.
    if (rc == CURLE_UNSUPPORTED_PROTOCOL)
        throw EDownloadError("The server redirected" + from + " to an address that is not http or https.");
    if (rc == CURLE_OPERATION_TIMEDOUT) {
        curl_off_t connected = 0;
        // One code covers both kinds of timeout. A phase time still at 0 means the connection was
        // never completed; for https that includes the TLS handshake.
        curl_easy_getinfo(
            h, web && strcasecmp(scheme, "https") == 0 ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T,
            &connected);
        if (connected == 0)
            throw EDownloadError("The server of " + Quoted(address) + " did not connect within " +
                                 std::to_string(options.ConnectTimeoutSeconds) + " s.");
        throw EDownloadError("The download" + from + " stalled: fewer than " +
                             std::to_string(options.LowSpeedBytes) + " bytes a second came for " +
                             std::to_string(options.LowSpeedSeconds) + " s, after " +
                             std::to_string(t.received) + " bytes.");
    }
    if (rc == CURLE_PARTIAL_FILE)
        throw EDownloadError("The download" + from + " ended after " + std::to_string(t.received) +
                             " bytes, before the whole file arrived.");
    if (rc != CURLE_OK)
        throw EDownloadError("Cannot download" + from + ": " +
                             (errorText[0] ? errorText : curl_easy_strerror(rc)) + ".");

    // Given up before closing, so that PartFile does not close the same number again.
    const int fd = part.fd;
    part.fd = -1;
    // close can report a delayed write error, so it must succeed before the file takes its final
    // name.
    if (::close(fd) != 0)
        throw EDownloadError("Cannot write " + Quoted(part.path) + ": " + std::strerror(errno) + ".");
    if (::rename(part.path.c_str(), fileName.c_str()) != 0)
        throw EDownloadError("Cannot write " + Quoted(fileName) + ": " + std::strerror(errno) + ".");
    // The partial name no longer exists after the rename, so PartFile must not unlink it.
    part.keep = true;
    return t.received;
}

} // namespace platform
