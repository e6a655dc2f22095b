#include "platform/os/log.h"

#include <atomic>

namespace quellon::os {
namespace {

std::atomic<LogSink> sink{nullptr};

}  // namespace

void SetLogSink(LogSink s) { sink.store(s); }

bool LogEnabled() { return sink.load() != nullptr; }

void Log(LogArea area, const std::string& message) {
    if (const LogSink s = sink.load()) s(area, message);
}

}  // namespace quellon::os
