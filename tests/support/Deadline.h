#pragma once
// Ends the test program with a failure when a scope is not left in time: a test whose fault would make
// the code under test loop for ever fails within its own bound, not at ctest's timeout many minutes
// later. The bound is generous (what it guards takes milliseconds), so load never reaches it.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace test_support {

class Deadline {
public:
    Deadline(std::string what, std::chrono::seconds bound)
        : watcher_([this, what = std::move(what), bound] {
              std::unique_lock lock(mutex_);
              if (!left_.wait_for(lock, bound, [this] { return done_; })) {
                  std::fprintf(stderr, "%s: still running after %lld s; it does not end\n", what.c_str(),
                               static_cast<long long>(bound.count()));
                  std::fflush(stderr);
                  std::_Exit(1);
              }
          }) {}
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        left_.notify_one();
        watcher_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable left_;
    bool done_ = false;
    std::thread watcher_;
};

} // namespace test_support
