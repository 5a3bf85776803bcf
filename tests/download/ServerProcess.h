#pragma once
// A local web server in a child process, on a port the system picked, so that
// parallel runs never collide and no test needs the network.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace download_test {

class ServerProcess {
public:
    // Runs python3 with the arguments; the server prints a line holding "port N" once it listens.
    explicit ServerProcess(const std::vector<std::string>& args) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out[1], 1);
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet >= 0) ::dup2(quiet, 2);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            static char python[] = "python3";
            static char unbuffered[] = "-u";
            argv.push_back(python);
            argv.push_back(unbuffered);
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp("python3", argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // Ready when it says so: a loaded machine may take long to start python, so the wait ends on
        // the server's word or its end (the pipe closes), with a bound only against a server that hangs.
        std::string seen;
        pollfd p{out[0], POLLIN, 0};
        while (port_ == 0 && ::poll(&p, 1, kStartBoundMs) > 0) {
            char buf[256];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, static_cast<size_t>(n));
            port_ = Field(seen, "port ");
            silent_ = Field(seen, "silent ");
        }
        // Kept open while the server runs: it may still write the end of its line.
        output_ = out[0];
        if (port_ == 0) {
            Stop();
            throw std::runtime_error("the test server did not start: " + seen);
        }
    }
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    // A second port that accepts connections and never says a word, when the server has one.
    int SilentPort() const { return silent_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    static constexpr int kStartBoundMs = 300000;

    // The number after key once it is written out whole (a character follows it), else 0.
    static int Field(const std::string& seen, const char* key) {
        const size_t at = seen.find(key);
        if (at == std::string::npos) return 0;
        const size_t from = at + std::char_traits<char>::length(key);
        if (seen.find_first_not_of("0123456789", from) == std::string::npos) return 0;
        return std::atoi(seen.c_str() + from);
    }

    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (output_ >= 0) ::close(output_);
        output_ = -1;
    }
    pid_t pid_ = -1;
    int port_ = 0;
    int silent_ = 0;
    int output_ = -1;
};

// Ends the server after a generous while, so that a client that would wait on it for good fails on the
// server's end instead of hanging the test; gone before that, it does nothing.
class ServerWatchdog {
public:
    explicit ServerWatchdog(const ServerProcess& server,
                            std::chrono::seconds after = std::chrono::seconds(120))
        : pid_(server.Pid()) {
        thread_ = std::thread([this, after] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!wake_.wait_for(lock, after, [this] { return over_; })) ::kill(pid_, SIGKILL);
        });
    }
    ~ServerWatchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            over_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    ServerWatchdog(const ServerWatchdog&) = delete;
    ServerWatchdog& operator=(const ServerWatchdog&) = delete;

private:
    pid_t pid_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool over_ = false;
    std::thread thread_;
};

} // namespace download_test
