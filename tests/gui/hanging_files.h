// The system's files as a share that stopped answering, or a folder that takes no new file, for
// the window's tests.
#pragma once

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <memory>
#include <string>

#include "core/app/ports.h"
#include "gate.h"

namespace quellon::testing {

// The system's files, but every call waits while they hang, as on a network share that stopped
// answering. A call the window's thread makes meanwhile is counted instead of waited for, so
// that a test sees it rather than hanging.
class HangingFiles final : public FileSystem {
  public:
    explicit HangingFiles(std::shared_ptr<FileSystem> files) : files_(std::move(files)) {}
    void Hang() {
        hanging_ = true;
        gate_.Shut();
    }
    void Answer() {
        hanging_ = false;
        gate_.Open();
    }
    mutable std::atomic<int> windowCalls{0};
    // Every replace fails and changes nothing, as in a read-only or full folder.
    std::atomic<bool> refuseWrites{false};

    bool Exists(const std::string& p) const override { return Wait(), files_->Exists(p); }
    FileRead ReadAll(const std::string& p, std::size_t max) const override {
        return Wait(), files_->ReadAll(p, max);
    }
    bool CreateAtomically(const std::string& p, std::span<const std::uint8_t> b) override {
        return Wait(), files_->CreateAtomically(p, b);
    }
    bool ReplaceAtomically(const std::string& p, std::string_view b) override {
        return Wait(), !refuseWrites && files_->ReplaceAtomically(p, b);
    }
    std::unique_ptr<FileLock> LockForUpdate(const std::string& p) override {
        return Wait(), files_->LockForUpdate(p);
    }
    std::unique_ptr<FileInPlace> OpenInPlace(const std::string& p) override {
        return Wait(), files_->OpenInPlace(p);
    }
    bool SetHidden(const std::string& p) override { return Wait(), files_->SetHidden(p); }

  private:
    void Wait() const {
        if (hanging_ && QThread::currentThread() == QCoreApplication::instance()->thread())
            ++windowCalls;
        else
            gate_.Pass();
    }
    std::shared_ptr<FileSystem> files_;
    Gate gate_;
    std::atomic<bool> hanging_{false};
};

}  // namespace quellon::testing
