// Holds whoever passes while it is shut, as a network share that stopped answering holds a
// read: for fakes of files that hang.
#pragma once

#include <condition_variable>
#include <mutex>

namespace quellon::testing {

class Gate {
  public:
    void Shut() {
        const std::lock_guard lock(mutex_);
        shut_ = true;
    }
    void Open() {
        {
            const std::lock_guard lock(mutex_);
            shut_ = false;
        }
        opened_.notify_all();
    }
    void Pass() const {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return !shut_; });
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable opened_;
    bool shut_ = false;
};

}  // namespace quellon::testing
