#include "platform/audio/room_mic_rules.h"

#include <initializer_list>

namespace quellon::audio {
namespace {

std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string all;
    for (const std::string_view part : parts) all += part;
    return all;
}

// Whether `arguments` sets `key` to exactly `value` (arguments are separated by spaces).
bool Sets(std::string_view arguments, std::string_view key, std::string_view value) {
    const std::string wanted = Cat({key, "=", value});
    for (std::size_t at = arguments.find(wanted); at != std::string_view::npos;
         at = arguments.find(wanted, at + 1)) {
        const std::size_t end = at + wanted.size();
        const bool starts = at == 0 || arguments[at - 1] == ' ';
        const bool ends = end == arguments.size() || arguments[end] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace

bool IsUsersMicrophone(std::string_view defaultSource) {
    return !defaultSource.empty() && !defaultSource.ends_with(".monitor") &&
           defaultSource != kRoomMicName;
}

std::vector<ModuleLoad> RoomMicModules(std::string_view defaultSource) {
    std::vector<ModuleLoad> modules = {
        {"module-null-sink",
         Cat({"sink_name=", kRoomSinkName, " sink_properties=\"device.description='",
              kRoomSinkDescription, "'\""})},
    };
    if (IsUsersMicrophone(defaultSource))
        modules.push_back({"module-loopback", Cat({"source=", defaultSource,
                                                   " sink=", kRoomSinkName, " latency_msec=20"})});
    modules.push_back(
        {"module-remap-source",
         Cat({"master=", kRoomSinkName, ".monitor source_name=", kRoomMicName,
              " source_properties=\"device.description='", kRoomMicDescription, "'\""})});
    return modules;
}

bool IsRoomMicModule(std::string_view module, std::string_view arguments) {
    if (module == "module-null-sink") return Sets(arguments, "sink_name", kRoomSinkName);
    if (module == "module-loopback") return Sets(arguments, "sink", kRoomSinkName);
    if (module == "module-remap-source") return Sets(arguments, "source_name", kRoomMicName);
    return false;
}

}  // namespace quellon::audio
