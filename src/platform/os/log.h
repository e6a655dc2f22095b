// What failed in the OS layer and why (errno, the loader's word), for whoever troubleshoots.
// The user never sees it: it goes nowhere until the program hands it a sink, and the program's
// sink is a logging category that is off by default.
#pragma once

#include <sstream>
#include <string>

namespace quellon::os {

// What a message is about; the program gives each its own logging category.
enum class LogArea { Files, Kit, Audio };

using LogSink = void (*)(LogArea area, const std::string& message);

// Set once at start, before any other thread runs.
void SetLogSink(LogSink sink);
bool LogEnabled();
void Log(LogArea area, const std::string& message);

}  // namespace quellon::os

// QUELLON_LOG(Files, "cannot read " << path): the text is only made when a sink listens.
#define QUELLON_LOG(area, what)                                                      \
    do {                                                                             \
        if (::quellon::os::LogEnabled()) {                                           \
            std::ostringstream quellonLogText_;                                      \
            quellonLogText_ << what;                                                 \
            ::quellon::os::Log(::quellon::os::LogArea::area, quellonLogText_.str()); \
        }                                                                            \
    } while (false)
