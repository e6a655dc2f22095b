// The sound engine, made only once the window is on the screen: opening the sound system
// (SDL, its driver, the sound server's libraries) is no part of the first picture, and on a
// machine of two cores its thread would only slow the window down.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/app/ports.h"

namespace quellon::qt {

// The UI thread owns it. `Start` makes the engine; so does the first call that needs it, so
// nothing is lost if a call comes first.
template <typename Engine>
class DeferredPlayer final : public MediaPlayer, public DirectPlayer {
  public:
    using Make = std::function<std::unique_ptr<Engine>()>;
    explicit DeferredPlayer(Make make = [] { return std::make_unique<Engine>(); })
        : make_(std::move(make)) {}

    void Start() { Get(); }

    void Open(std::string_view path) override { Get().Open(path); }
    void OpenClip(std::span<const std::string> folders, std::string_view fileName) override {
        Get().OpenClip(folders, fileName);
    }
    void Play() override { Get().Play(); }
    void Pause() override { Get().Pause(); }
    void SetVolume(int left, int right) override { Get().SetVolume(left, right); }
    void PlayClip(std::span<const std::string> folders, std::string_view fileName) override {
        Get().PlayClip(folders, fileName);
    }
    void Stop() override { Get().Stop(); }

  private:
    Engine& Get() {
        if (!engine_) engine_ = make_();
        return *engine_;
    }

    Make make_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace quellon::qt
