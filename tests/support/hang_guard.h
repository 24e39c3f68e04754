// A guard against a call that never returns: when the guarded stretch takes
// longer than its limit, the test binary is ended at once with a message
// naming what hung, which fails the test (a hang would otherwise stop the
// whole run). Not a speed limit: the limits are many times what the calls
// need.
#ifndef PELUMO_TESTS_SUPPORT_HANG_GUARD_H
#define PELUMO_TESTS_SUPPORT_HANG_GUARD_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

class HangGuard {
public:
    HangGuard(std::string what, std::chrono::seconds limit = std::chrono::seconds(20))
        : what_(std::move(what)), watcher_([this, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "HANG: %s did not return within %lld s\n", what_.c_str(),
                               static_cast<long long>(limit.count()));
                  std::fflush(stderr);
                  std::_Exit(124);
              }
          }) {}
    ~HangGuard() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        watcher_.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread watcher_;
};

}  // namespace testing_support

#endif
