// The skin kit: a library with one export that gives the running application a skin.
// It reads everything it needs from the data during the call and keeps no pointer into it.
#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "core/skins/skin_format.h"
#include "skinkit_export.h"

namespace {

enum Result : int { kApplied = 0, kNoData = -1, kBadData = -2, kNoApplication = -3 };

QColor ColourOf(std::uint32_t rgb) {
    return QColor::fromRgb(rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255);
}

QPalette PaletteOf(const quellon::skins::Skin& skin, const QPalette& start) {
    static const std::map<std::string, QPalette::ColorRole> kRoles = {
        {"window", QPalette::Window},
        {"text", QPalette::WindowText},
        {"base", QPalette::Base},
        {"alternate", QPalette::AlternateBase},
        {"button1", QPalette::Button},
        {"accent", QPalette::Highlight},
        {"accentText", QPalette::HighlightedText},
        {"mutedText", QPalette::PlaceholderText},
    };
    QPalette palette = start;
    for (const auto& [role, rgb] : skin.colours) {
        const auto it = kRoles.find(role);
        if (it == kRoles.end()) continue;
        palette.setColor(it->second, ColourOf(rgb));
        if (role == "text") {
            palette.setColor(QPalette::Text, ColourOf(rgb));
            palette.setColor(QPalette::ButtonText, ColourOf(rgb));
        }
    }
    return palette;
}

}  // namespace

// data, length: one skin block; text and the three integers are accepted and not used.
SKINKIT_EXPORT int SKINKIT_CALL SkinH_AttachRes(std::uint8_t* data, int length, const char*, int,
                                                int, int) {
    if (data == nullptr || length <= 0) return kNoData;
    const auto skin = quellon::skins::ParseSkin(
        std::span<const std::uint8_t>(data, static_cast<std::size_t>(length)));
    if (!skin) return kBadData;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) return kNoApplication;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(PaletteOf(*skin, QApplication::style()->standardPalette()));
    app->setStyleSheet(QString::fromUtf8(skin->styleSheet.data(),
                                         static_cast<qsizetype>(skin->styleSheet.size())));
    return kApplied;
}
