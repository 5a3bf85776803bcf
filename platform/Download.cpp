#include "platform/Download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>

#include "platform/IniSettings.h"

namespace platform {

namespace {

constexpr int64_t kDefaultCapMiB = 1024;

// What the callbacks learn during one transfer; libcurl is C, so nothing may be thrown through it.
struct Transfer {
    int fd = -1;
    int64_t received = 0;
    int64_t cap = 0;
    const TDownloadOptions* options = nullptr;
    int64_t shownNow = -1, shownTotal = -1;
    bool cancelled = false;
    bool tooLarge = false;
    int writeErrno = 0;
    std::exception_ptr callbackError;
};

bool CancelRequested(Transfer& t) {
    if (t.options->Cancel && t.options->Cancel->load()) t.cancelled = true;
    return t.cancelled;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (CancelRequested(t)) return 0;
    if (t.received + static_cast<int64_t>(n) > t.cap) {
        t.tooLarge = true;
        return 0;
    }
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(t.fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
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
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyHandle {
    CURL* h = curl_easy_init();
    ~EasyHandle() {
        if (h) curl_easy_cleanup(h);
    }
};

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

} // namespace

int64_t DownloadSizeCap() {
    int64_t mib = TIniSettings().ReadInteger("Download", "MaxSizeMB", kDefaultCapMiB);
    if (mib < 1) mib = kDefaultCapMiB;
    return mib * 1024 * 1024;
}

int64_t DownloadFile(const std::string& address, const std::string& fileName,
                     const TDownloadOptions& options) {
    if (address.empty()) throw EDownloadError("No address to download from.");
    if (fileName.empty()) throw EDownloadError("No file to download " + Quoted(address) + " into.");
    GlobalInit();

    PartFile part;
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
    t.cap = options.MaxBytes > 0 ? options.MaxBytes : DownloadSizeCap();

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
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.cap));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);

    const CURLcode rc = curl_easy_perform(h);
    if (t.callbackError) std::rethrow_exception(t.callbackError);

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    const char* scheme = nullptr;
    curl_easy_getinfo(h, CURLINFO_SCHEME, &scheme);
    const bool web = scheme && (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0);
    long redirects = 0;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
    const std::string from = " from " + Quoted(address);

    if (t.cancelled) throw EDownloadError("The download" + from + " was cancelled.");
    if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        throw EDownloadError("The download" + from + " is larger than the size cap of " +
                             std::to_string(t.cap) + " bytes.");
    if (t.writeErrno)
        throw EDownloadError("Cannot write " + Quoted(part.path) + ": " + std::strerror(t.writeErrno) + ".");
    if (rc == CURLE_HTTP_RETURNED_ERROR || (rc == CURLE_OK && web && (status < 200 || status > 299)))
        throw EDownloadError("The server answered HTTP status " + std::to_string(status) + from + ".");
    if (rc == CURLE_UNSUPPORTED_PROTOCOL && redirects > 0)
        throw EDownloadError("The server redirected" + from + " to an address that is not http or https.");
    if (rc == CURLE_PARTIAL_FILE)
        throw EDownloadError("The download" + from + " ended after " + std::to_string(t.received) +
                             " bytes, before the whole file arrived.");
    if (rc != CURLE_OK)
        throw EDownloadError("Cannot download" + from + ": " +
                             (errorText[0] ? errorText : curl_easy_strerror(rc)) + ".");

    const int fd = part.fd;
    part.fd = -1;
    if (::close(fd) != 0)
        throw EDownloadError("Cannot write " + Quoted(part.path) + ": " + std::strerror(errno) + ".");
    if (::rename(part.path.c_str(), fileName.c_str()) != 0)
        throw EDownloadError("Cannot write " + Quoted(fileName) + ": " + std::strerror(errno) + ".");
    part.keep = true;
    return t.received;
}

} // namespace platform
