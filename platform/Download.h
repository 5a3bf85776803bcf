#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

// A download that did not complete; the text says why, for the user.
class EDownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace platform {

// Bytes received so far and the expected total (0 while the server has not said).
using TDownloadProgress = std::function<void(int64_t progress, int64_t progressMax)>;

struct TDownloadOptions {
    TDownloadProgress OnProgress;
    // Set from the progress callback or any thread to stop the transfer; it ends within a tenth of a second.
    const std::atomic<bool>* Cancel = nullptr;
    // Largest body accepted, in bytes; 0 takes the setting (DownloadSizeCap).
    int64_t MaxBytes = 0;
    // Longest the name lookup, the connection and the TLS handshake may take together, in seconds.
    // 0 takes the setting.
    int64_t ConnectTimeoutSeconds = 0;
    // A transfer that moves fewer than LowSpeedBytes a second for LowSpeedSeconds on end has stalled
    // (a server that stops sending, drips or never answers) and fails. 0 takes the setting.
    int64_t LowSpeedBytes = 0;
    int64_t LowSpeedSeconds = 0;
};

// The size cap of downloads: setting "Download"/"MaxSizeMB" of the program's
// settings file, in MiB; a missing value or one below 1 gives 1024.
int64_t DownloadSizeCap();

// Fills each limit of options left at 0 from the program's settings file, section "Download":
// the size cap (above), "ConnectTimeoutS" (default 30), "LowSpeedBytes" (default 1024) and
// "LowSpeedSeconds" (default 30); a missing value or one below 1 gives the default. Reads the
// settings file: call it on the thread that owns the settings before handing options to another.
void FillDownloadLimits(TDownloadOptions& options);

// Fetches an http, https or file address (the scheme written out) into fileName, synchronously on the
// calling thread (any thread: the callbacks run on it). Redirects are followed only to http or https;
// an HTTP error status, a body cut short, one over the size cap, a connection not made in time, a
// stalled transfer and a cancel are failures.
// The body goes to "<fileName>.part" first, which is renamed to fileName when
// complete and removed on any failure, so fileName is either whole or untouched.
// Answers the number of bytes written; throws EDownloadError.
int64_t DownloadFile(const std::string& address, const std::string& fileName,
                     const TDownloadOptions& options = {});

} // namespace platform
