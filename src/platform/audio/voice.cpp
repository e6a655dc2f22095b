#include "platform/audio/voice.h"

#include <chrono>

namespace quellon::audio {
namespace {

// The ring holds one second; the voice keeps half of it decoded ahead of what is heard, so that
// a new clip always finds room at once, and tops it up a few times a second while it plays.
constexpr int kRingSeconds = 1;
constexpr auto kTopUpEvery = std::chrono::milliseconds(100);
// One decoded block: about 23 ms, so that the first one is ready soon after an Open.
constexpr std::size_t kBlockSamples = 1024 * 2;

}  // namespace

Voice::Voice(int rate, Output& output)
    : rate_(rate), output_(output), ring_(static_cast<std::size_t>(rate) * 2 * kRingSeconds) {
    block_.reserve(kBlockSamples);
    thread_ = std::thread(&Voice::Run, this);
}

Voice::~Voice() { Stop(); }

void Voice::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    pending_ = true;  // a clip being decoded yields at its next block
    if (thread_.joinable()) thread_.join();
}

void Voice::Open(std::string_view path) {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        queue_.push_back({Command::Kind::Open, std::string(path)});
        pending_ = true;
    }
    wake_.notify_one();
}

void Voice::Play() {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({Command::Kind::Play, {}});
        pending_ = true;
    }
    wake_.notify_one();
}

void Voice::Pause() {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({Command::Kind::Pause, {}});
        pending_ = true;
    }
    wake_.notify_one();
}

void Voice::Nudge() {
    {
        std::lock_guard lock(mutex_);
        nudged_ = true;
    }
    wake_.notify_one();
}

State Voice::state() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return stop_ || (queue_.empty() && !carrying_); });
    return CurrentState();
}

bool Voice::Busy() const {
    return working_.load() || (sounding_.load() && !(ended_.load() && ring_.Drained()));
}

State Voice::CurrentState() const {
    if (state_ == State::Playing && ended_.load() && ring_.Drained()) return State::Finished;
    return state_;
}

void Voice::Run() {
    for (;;) {
        Command command;
        bool carry = false;
        {
            std::unique_lock lock(mutex_);
            if (queue_.empty()) {
                carrying_ = false;
                idle_.notify_all();
                const auto ready = [this] { return stop_ || !queue_.empty() || nudged_; };
                switch (Needed()) {
                    case Need::Decode:
                        break;
                    case Need::TopUpLater:
                        wake_.wait_for(lock, kTopUpEvery, ready);
                        break;
                    case Need::Nothing:
                        wake_.wait(lock, ready);
                        break;
                }
                nudged_ = false;
            }
            if (stop_) {
                idle_.notify_all();
                return;
            }
            if (!queue_.empty()) {
                command = std::move(queue_.front());
                queue_.pop_front();
                pending_ = !queue_.empty();
                carrying_ = carry = true;
                working_ = true;  // before the lock goes: the device must not close meanwhile
            }
        }
        if (carry) {
            Carry(command);
            working_ = false;
        } else {
            TopUp();
        }
    }
}

Voice::Need Voice::Needed() {
    if (clip_ == nullptr || ended_.load()) return Need::Nothing;
    if (ring_.Ahead() < ring_.Capacity() / 2 && ring_.Room() > 0) return Need::Decode;
    // Full: it empties only while it is heard, and only while the device takes from it.
    if (!sounding_.load()) return Need::Nothing;
    // Closed, it takes nothing until it opens again, which nudges the voice: no need to look.
    return output_.IsOpen() ? Need::TopUpLater : Need::Nothing;
}

bool Voice::TakeQueuedPlay() {
    std::lock_guard lock(mutex_);
    if (queue_.empty() || queue_.front().kind != Command::Kind::Play) return false;
    queue_.pop_front();
    pending_ = !queue_.empty();
    return true;
}

// Opens path_ afresh and puts it in the place of what the voice held, which sounds on while the
// file is opened: a click that cuts off a clip leaves no gap, however long the opening takes.
void Voice::Switch(bool play) {
    // The device starts opening while the file is.
    if (play) output_.Want();
    auto clip = OpenClip(path_, rate_);
    // Not to be heard before its Play: nothing of the new clip may slip out meanwhile.
    if (!play || clip == nullptr) sounding_ = false;
    const std::uint64_t mark = ring_.Mark();
    block_.clear();
    blockUsed_ = 0;
    clip_ = std::move(clip);
    ended_ = clip_ == nullptr;
    if (clip_ != nullptr) {
        // Its first block goes in beside what is still heard of the clip before; room for it is
        // always there (the ring is kept half empty).
        block_.resize(kBlockSamples);
        block_.resize(clip_->Read(block_));
        blockUsed_ = ring_.Write(block_);
    }
    ring_.DropBefore(mark);
    if (clip_ == nullptr) {
        state_ = State::Error;
    } else if (play) {
        sounding_ = true;
        state_ = State::Playing;
    } else {
        state_ = State::Ready;
    }
}

void Voice::Carry(const Command& command) {
    const State current = CurrentState();
    switch (command.kind) {
        case Command::Kind::Open:
            path_ = command.path;
            // Open and the Play that follows it are carried out as one.
            Switch(TakeQueuedPlay());
            break;
        case Command::Kind::Play:
            if (current == State::Finished) {
                Switch(true);
            } else if (current == State::Ready || current == State::Paused) {
                state_ = State::Playing;
                sounding_ = true;
                output_.Want();
            }
            break;
        case Command::Kind::Pause:
            if (current != State::Playing) break;
            sounding_ = false;
            state_ = State::Paused;
            break;
    }
}

void Voice::TopUp() {
    while (clip_ != nullptr && !ended_.load() && ring_.Ahead() < ring_.Capacity() / 2) {
        if (blockUsed_ == block_.size()) {
            block_.resize(kBlockSamples);
            block_.resize(clip_->Read(block_));
            blockUsed_ = 0;
            if (block_.empty()) {
                ended_ = true;
                break;
            }
        }
        const std::size_t wrote = ring_.Write(std::span(block_).subspan(blockUsed_));
        blockUsed_ += wrote;
        // A call waiting goes first: a click is carried out between two blocks.
        if (wrote == 0 || pending_.load()) break;
    }
}

bool Voice::MixInto(std::span<std::int32_t> mix) {
    if (!sounding_.load(std::memory_order_acquire)) {
        ring_.TakeDropped();
        heard_.store(false, std::memory_order_relaxed);
        return false;
    }
    const bool any = ring_.MixInto(mix, gain_.load(std::memory_order_relaxed)) > 0;
    heard_.store(any, std::memory_order_relaxed);
    return any;
}

}  // namespace quellon::audio
