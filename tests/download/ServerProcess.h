#pragma once
// A local web server in a child process, on a port the system picked, so that
// parallel runs never collide and no test needs the network.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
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
        std::string seen;
        pollfd p{out[0], POLLIN, 0};
        while (port_ == 0 && ::poll(&p, 1, 20000) > 0) {
            char buf[256];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, static_cast<size_t>(n));
            const size_t at = seen.find("port ");
            if (at != std::string::npos && seen.find_first_not_of("0123456789", at + 5) != std::string::npos)
                port_ = std::atoi(seen.c_str() + at + 5);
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
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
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
    int output_ = -1;
};

} // namespace download_test
