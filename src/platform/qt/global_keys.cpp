#include "platform/qt/global_keys.h"

namespace quellon::qt {

std::unique_ptr<GlobalKeys> MakeGlobalKeys(QWidget&) { return nullptr; }

}  // namespace quellon::qt
