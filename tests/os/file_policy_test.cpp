// The file policy over this system's own primitives, with one of them made to fail the way
// another program makes it fail: a file held open by a virus scanner, the search indexer or a
// cloud-sync client, which the replace meets as a sharing violation.
#include "platform/os/file_policy.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/musiclist/musiclist.h"
#include "fakes.h"
#include "os/list_board.h"
#include "os/tempdir.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

namespace fs = std::filesystem;
using namespace quellon::testing;
using std::chrono::milliseconds;

// The system's primitives, passed through; a test changes the one it needs.
class Forwarding : public FilePrimitives {
  public:
    FileStatus Replace(const std::string& from, const std::string& to) override {
        return os_->Replace(from, to);
    }

    const PathRules& Rules() const override { return os_->Rules(); }
    std::unique_ptr<RegularFile> OpenRegular(const std::string& p, OpenStatus* s) override {
        return os_->OpenRegular(p, s);
    }
    bool Exists(const std::string& p) override { return os_->Exists(p); }
    FileFacts Inspect(const std::string& p) override { return os_->Inspect(p); }
    std::optional<std::string> ReadLink(const std::string& p) override { return os_->ReadLink(p); }
    std::unique_ptr<NewFile> CreateExclusive(const std::string& p, bool o, FileStatus* s) override {
        return os_->CreateExclusive(p, o, s);
    }
    FileStatus LinkNoReplace(const std::string& a, const std::string& b) override {
        return os_->LinkNoReplace(a, b);
    }
    FileStatus RenameNoReplace(const std::string& a, const std::string& b) override {
        return os_->RenameNoReplace(a, b);
    }
    FileStatus Remove(const std::string& p) override { return os_->Remove(p); }
    FileStatus SyncFolder(const std::string& p) override { return os_->SyncFolder(p); }
    std::unique_ptr<LockFile> OpenLockFile(const std::string& p, const FileFacts& m,
                                           FileStatus* s) override {
        return os_->OpenLockFile(p, m, s);
    }
    std::optional<FileIdentity> IdentityOf(const std::string& p) override {
        return os_->IdentityOf(p);
    }
    LockHolder WhoHolds(const FileIdentity& f) override { return os_->WhoHolds(f); }
    std::unique_ptr<RewritableFile> OpenForRewrite(const std::string& p, FileStatus* s) override {
        return os_->OpenForRewrite(p, s);
    }
    bool ReplacesOpenFiles() const override { return os_->ReplacesOpenFiles(); }
    bool SetHidden(const std::string& p) override { return os_->SetHidden(p); }

  protected:
    std::unique_ptr<FilePrimitives> os_ = MakeSystemPrimitives();
};

// The replace finds the file held `held` times before it goes through.
class HeldFile final : public Forwarding {
  public:
    explicit HeldFile(int held) : held_(held) {}
    int attempts = 0;

    FileStatus Replace(const std::string& from, const std::string& to) override {
        if (++attempts <= held_) return {FileStatus::Kind::Busy, "sharing violation"};
        return os_->Replace(from, to);
    }

  private:
    int held_;
};

TEST(FilePolicy, AReplaceMeetingAHeldFileTriesAgainForAboutTwoSeconds) {
    const std::string list = "[\xD2\xF4\xC0\xD6]\r\na.mp3=/m/a.mp3\r\n";
    const struct {
        const char* what;
        int held;  // attempts that meet the file held
        bool kept;
    } cases[] = {
        {"not held", 0, true},
        {"held for the first attempt", 1, true},
        {"held for six attempts", 6, true},
        {"held for longer than the program waits", 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("music.ini", list);
        auto held = std::make_unique<HeldFile>(c.held);
        HeldFile& primitives = *held;
        std::vector<milliseconds> pauses;
        const auto files =
            MakeFileSystemOver(std::move(held), [&](milliseconds ms) { pauses.push_back(ms); });
        // One attempt of the worker's: its next would come an hour later.
        ListBoard board(dir.Text(), *files, {std::chrono::hours(1), std::chrono::hours(1)});
        board.Load();
        const std::string chosen = InFolder(dir.Text(), "b.mp3");
        board.Add(chosen);

        const std::string added = "b.mp3=" + chosen + "\r\n";
        EXPECT_EQ(dir.Read("music.ini"), c.kept ? list + added : list);
        EXPECT_EQ(board.list.items.size(), 2u) << "shown, written or not";
        EXPECT_EQ(board.worker.Unwritten(), c.kept ? 0u : 1u);
        milliseconds waited{0};
        for (const auto pause : pauses) waited += pause;
        if (c.kept) {
            EXPECT_EQ(primitives.attempts, c.held + 1);
        } else {
            EXPECT_GE(waited, kBusyPatience);
            EXPECT_LT(waited, kBusyPatience + milliseconds(500)) << "and then gives up";
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"music.ini", "music.ini.lock"}))
            << "no temporary left";
    }
}

#ifndef _WIN32
// A lock file this user may not open, which another copy of the program (a process of its own)
// locks just after this copy has asked whether anyone holds it: the moment at which putting a
// new lock file in its place would let two copies write at once.
class LockedJustAfterTheQuestion final : public Forwarding {
  public:
    explicit LockedJustAfterTheQuestion(std::string lockPath) : lockPath_(std::move(lockPath)) {
        const auto id = os_->IdentityOf(lockPath_);
        if (id) unreadable_ = *id;
        int ask[2], told[2];
        if (pipe(ask) != 0 || pipe(told) != 0) return;
        other_ = fork();
        if (other_ == 0) {
            // The other copy: locks the file when asked, says whether it could, and lets go
            // by ending once this copy closes its end of the pipe.
            close(ask[1]);
            close(told[0]);
            const int fd = open(lockPath_.c_str(), O_RDONLY | O_CLOEXEC);
            char c = 0;
            if (read(ask[0], &c, 1) == 1) {
                c = flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
                if (write(told[1], &c, 1) != 1) _exit(1);
            }
            _exit(read(ask[0], &c, 1) >= 0 ? 0 : 1);
        }
        close(ask[0]);
        close(told[1]);
        ask_ = ask[1];
        told_ = told[0];
    }
    ~LockedJustAfterTheQuestion() override {
        OtherLetsGo();
        close(told_);
    }

    bool otherHolds = false;
    void OtherLetsGo() {
        if (ask_ >= 0) close(ask_);  // the other copy ends, and its lock with it
        ask_ = -1;
        if (other_ > 0) waitpid(other_, nullptr, 0);
        other_ = -1;
        otherHolds = false;
    }

    std::unique_ptr<LockFile> OpenLockFile(const std::string& p, const FileFacts& m,
                                           FileStatus* s) override {
        if (os_->IdentityOf(p) == unreadable_) {
            *s = {FileStatus::Kind::Denied, "permission denied"};
            return nullptr;
        }
        return os_->OpenLockFile(p, m, s);
    }
    LockHolder WhoHolds(const FileIdentity& f) override {
        const LockHolder answer = os_->WhoHolds(f);
        if (f == unreadable_ && !asked_) {
            asked_ = true;
            char c = 1;
            otherHolds = write(ask_, &c, 1) == 1 && read(told_, &c, 1) == 1 && c == 1;
        }
        return answer;
    }

  private:
    std::string lockPath_;
    FileIdentity unreadable_;
    bool asked_ = false;
    pid_t other_ = -1;
    int ask_ = -1, told_ = -1;
};

std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FilePolicy, ALockFileMovedAwayCountsUntilItsLastHolderLetsGo) {
    TempDir dir;
    dir.Write("music.ini", "[\xD2\xF4\xC0\xD6]\r\n");
    dir.Write("music.ini.lock", "");
    auto primitives = std::make_unique<LockedJustAfterTheQuestion>(dir.File("music.ini.lock"));
    LockedJustAfterTheQuestion& other = *primitives;
    int pauses = 0;
    bool heldWhileOtherHeld = false;
    const auto files = MakeFileSystemOver(std::move(primitives), [&](milliseconds) {
        if (++pauses == 20) other.OtherLetsGo();  // the other copy's write takes a while
    });
    {
        const auto lock = files->LockForUpdate(dir.File("music.ini"));
        ASSERT_NE(lock, nullptr);
        heldWhileOtherHeld = other.otherHolds;
    }
    EXPECT_GE(pauses, 20) << "it waited for the other copy";
    EXPECT_FALSE(heldWhileOtherHeld) << "two copies held the lock at once";
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"music.ini", "music.ini.lock"}));
}

// The copy that moved the lock file aside gives up waiting for the other copy, which goes on
// holding it: the next copy to take the lock waits for that one as well, so that two copies
// never hold it at once, whether the list exists yet or not (where it does, the list's own lock
// would not have kept them apart either: the other copy took none).
TEST(FilePolicy, AMoverThatGivesUpWaitingLeavesNoSecondHolder) {
    for (const bool listExists : {false, true}) {
        SCOPED_TRACE(listExists ? "the list exists" : "no list yet");
        TempDir dir;
        if (listExists) dir.Write("music.ini", "[\xD2\xF4\xC0\xD6]\r\n");
        dir.Write("music.ini.lock", "");
        auto primitives = std::make_unique<LockedJustAfterTheQuestion>(dir.File("music.ini.lock"));
        LockedJustAfterTheQuestion& other = *primitives;
        const auto mover = MakeFileSystemOver(std::move(primitives), [](milliseconds) {});
        EXPECT_EQ(mover->LockForUpdate(dir.File("music.ini")), nullptr) << "it gives up";
        ASSERT_TRUE(other.otherHolds);
        const auto next = MakeFileSystemOver(MakeSystemPrimitives(), [](milliseconds) {});
        EXPECT_EQ(next->LockForUpdate(dir.File("music.ini")), nullptr)
            << "the next copy took the lock while the other still held the old one";
        other.OtherLetsGo();
        EXPECT_NE(next->LockForUpdate(dir.File("music.ini")), nullptr);
        const std::vector<std::string> left =
            listExists ? std::vector<std::string>{"music.ini", "music.ini.lock"}
                       : std::vector<std::string>{"music.ini.lock"};
        EXPECT_EQ(NamesIn(dir.path()), left) << "no lock file moved aside is left";
    }
}
#endif

}  // namespace
}  // namespace quellon::os
