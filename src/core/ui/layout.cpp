/*
 * Holds the window's 102 controls as a constexpr table and answers lookups over it: by name,
 * whether a row plays an effect, a clip's file name, and the group frame that encloses a control.
 * A compile-time check ties each row's handler to the control kind that KindOf names, so a
 * mismatched row stops the build. Every returned pointer or span points into the static table, so
 * it stays valid for the whole run and is never freed by the caller. Table order is creation
 * order, and GroupOf's first-match search depends on it.
 */
#include "core/ui/layout.h"

#include <iterator>

namespace quellon::ui {
namespace {

// Rectangles are client-area pixels: left, top, width, height.
// Effect buttons carry their clip's base name; 14 of them differ from the caption.
// The table is aligned by hand, one control a row: formatting leaves it as it is.
// clang-format off
constexpr Control kControls[] = {
    {"图片框2", Kind::PictureBox, {240, 512, 280, 56}, "", "", Handler::OpenShopOnPress, true},
    {"标签1", Kind::Label, {256, 472, 48, 24}, "音量调节", "", Handler::None, true},
    {"滑块条1", Kind::Slider, {320, 464, 200, 40}, "", "", Handler::ApplyVolume, true},
    {"媒体播放1", Kind::MediaPlayer, {248, 464, 26, 26}, "", "", Handler::None, false},
    {"图片框1", Kind::PictureBox, {0, 0, 764, 100}, "", "", Handler::OpenShopOnRelease, true},
    {"按钮_播放45", Kind::Button, {88, 560, 64, 32}, "缴话费了", "该缴话费了", Handler::PlayEffect, true},
    {"按钮_播放43", Kind::Button, {160, 520, 64, 32}, "恶心放屁", "恶心放屁", Handler::PlayEffect, true},
    {"按钮_播放42", Kind::Button, {16, 560, 64, 32}, "电话铃声", "电话铃声", Handler::PlayEffect, true},
    {"按钮_播放41", Kind::Button, {88, 520, 64, 32}, "Cs 音效", "Cs 音效", Handler::PlayEffect, true},
    {"按钮_播放39", Kind::Button, {680, 568, 64, 32}, "警笛音效", "警笛音效", Handler::PlayEffect, true},
    {"按钮_播放38", Kind::Button, {608, 568, 64, 32}, "搞笑狗叫", "搞笑狗叫", Handler::PlayEffect, true},
    {"按钮_播放37", Kind::Button, {608, 608, 64, 32}, "打人音效", "打人音效", Handler::PlayEffect, true},
    {"按钮_播放35", Kind::Button, {232, 160, 64, 32}, "恐怖奸笑", "恐怖奸笑", Handler::PlayEffect, true},
    {"按钮_播放34", Kind::Button, {536, 608, 64, 32}, "恐怖音效", "恐怖音效", Handler::PlayEffect, true},
    {"按钮_播放33", Kind::Button, {680, 528, 64, 32}, "奸笑声音", "奸笑声音", Handler::PlayEffect, true},
    {"按钮_播放32", Kind::Button, {160, 296, 64, 32}, "小孩笑声1", "小孩笑声1", Handler::PlayEffect, true},
    {"按钮_播放31", Kind::Button, {88, 296, 64, 32}, "小孩笑声", "小孩笑声", Handler::PlayEffect, true},
    {"按钮_播放29", Kind::Button, {536, 472, 64, 32}, "刮风音效", "刮风音效", Handler::PlayEffect, true},
    {"按钮_播放27", Kind::Button, {608, 472, 64, 32}, "海浪声音", "海浪声音", Handler::PlayEffect, true},
    {"按钮_播放26", Kind::Button, {680, 472, 64, 32}, "下雨音效", "下雨音效", Handler::PlayEffect, true},
    {"按钮_播放17", Kind::Button, {680, 296, 64, 32}, "客串背景", "客串背景", Handler::PlayEffect, true},
    {"按钮8", Kind::Button, {16, 336, 64, 32}, "跪下", "跪下", Handler::PlayEffect, true},
    {"按钮7", Kind::Button, {160, 560, 64, 32}, "今日说法", "今日说法", Handler::PlayEffect, true},
    {"按钮6", Kind::Button, {232, 240, 64, 32}, "保镖出来", "保镖出来", Handler::PlayEffect, true},
    {"按钮_播放30", Kind::Button, {648, 416, 96, 32}, "Crazy Frog特效", "Crazy Frog - 特效音效", Handler::PlayEffect, true},
    {"按钮_播放13", Kind::Button, {648, 376, 96, 32}, "男嘉宾出场", "男嘉宾出场", Handler::PlayEffect, true},
    {"按钮_播放12", Kind::Button, {536, 416, 96, 32}, "你到底是谁", "你到底是谁", Handler::PlayEffect, true},
    {"按钮_播放9", Kind::Button, {536, 336, 96, 32}, "女嘉宾出场", "女嘉宾出场", Handler::PlayEffect, true},
    {"按钮_播放8", Kind::Button, {608, 296, 64, 32}, "牵手成功", "牵手成功", Handler::PlayEffect, true},
    {"按钮_播放7", Kind::Button, {680, 256, 64, 32}, "牵手失败", "牵手失败", Handler::PlayEffect, true},
    {"按钮_播放6", Kind::Button, {536, 256, 64, 32}, "大气开场", "大气开场", Handler::PlayEffect, true},
    {"按钮_播放5", Kind::Button, {608, 256, 64, 32}, "婚礼开场", "婚礼开场", Handler::PlayEffect, true},
    {"按钮_播放4", Kind::Button, {536, 376, 96, 32}, "婚礼开场(女声)", "婚礼开场(女声)", Handler::PlayEffect, true},
    {"按钮_播放2", Kind::Button, {536, 296, 64, 32}, "灭灯声音", "灭灯声音", Handler::PlayEffect, true},
    {"按钮_播放1", Kind::Button, {640, 336, 104, 32}, "刘华强出场", "刘华强出场", Handler::PlayEffect, true},
    {"按钮5", Kind::Button, {536, 200, 64, 32}, "众人笑声", "众人笑声", Handler::PlayEffect, true},
    {"按钮_播放51", Kind::Button, {440, 576, 72, 32}, "取消置顶", "", Handler::Unpin, true},
    {"按钮_播放85", Kind::Button, {344, 576, 72, 32}, "置顶", "", Handler::PinOnTop, true},
    {"按钮_播放84", Kind::Button, {88, 600, 64, 32}, "恐怖笛声", "恐怖笛声", Handler::PlayEffectDirect, true},
    {"按钮_播放88", Kind::Button, {536, 160, 64, 32}, "欢呼掌声", "欢呼掌声", Handler::PlayEffect, true},
    {"按钮_播放81", Kind::Button, {88, 160, 64, 32}, "邪恶的笑", "邪恶的笑", Handler::PlayEffect, true},
    {"按钮_播放79", Kind::Button, {232, 200, 64, 32}, "打饱嗝声", "打饱嗝声", Handler::PlayEffect, true},
    {"按钮4", Kind::Button, {248, 576, 72, 32}, "暂停", "", Handler::PausePlayback, true},
    {"按钮_播放55", Kind::Button, {160, 336, 64, 32}, "心跳声", "心跳声", Handler::PlayEffect, true},
    {"按钮_播放59", Kind::Button, {232, 336, 64, 32}, "鄙视声音", "鄙视声音", Handler::PlayEffect, true},
    {"按钮3", Kind::Button, {160, 600, 64, 32}, "版权", "版权", Handler::PlayEffect, true},
    {"按钮_播放56", Kind::Button, {680, 608, 64, 32}, "新闻联播", "新闻联播", Handler::PlayEffect, true},
    {"按钮_播放60", Kind::Button, {16, 520, 64, 32}, "英文正数", "英文正数", Handler::PlayEffect, true},
    {"按钮_播放53", Kind::Button, {680, 160, 64, 32}, "惊呼声", "惊呼声", Handler::PlayEffect, true},
    {"按钮_播放57", Kind::Button, {16, 416, 64, 32}, "机枪扫射", "机枪扫射", Handler::PlayEffect, true},
    {"按钮_播放72", Kind::Button, {232, 376, 64, 32}, "砸玻璃", "砸玻璃声音", Handler::PlayEffect, true},
    {"按钮_播放16", Kind::Button, {232, 120, 64, 32}, "鬼叫声女", "鬼叫声(女)", Handler::PlayEffect, true},
    {"按钮_播放49", Kind::Button, {88, 200, 64, 32}, "小孩哭声", "小孩哭声", Handler::PlayEffect, true},
    {"按钮_播放50", Kind::Button, {16, 296, 64, 32}, "小孩叫声", "小孩叫声", Handler::PlayEffect, true},
    {"按钮_播放14", Kind::Button, {88, 336, 64, 32}, "哈欠声", "哈欠声", Handler::PlayEffect, true},
    {"按钮_播放65", Kind::Button, {160, 240, 64, 32}, "做人厚道", "做人要厚道点", Handler::PlayEffect, true},
    {"按钮_播放92", Kind::Button, {16, 600, 64, 32}, "搓碟", "搓碟", Handler::PlayEffect, true},
    {"按钮_播放89", Kind::Button, {16, 480, 64, 32}, "非诚勿扰", "非诚勿扰亮灯", Handler::PlayEffect, true},
    {"按钮_播放91", Kind::Button, {160, 160, 64, 32}, "打架现场", "打架现场声音", Handler::PlayEffect, true},
    {"按钮_播放61", Kind::Button, {160, 200, 64, 32}, "打呼噜", "打呼噜", Handler::PlayEffect, true},
    {"按钮_播放64", Kind::Button, {160, 120, 64, 32}, "鞭打男人", "鞭打男人", Handler::PlayEffect, true},
    {"按钮_播放63", Kind::Button, {88, 240, 64, 32}, "婴儿笑声", "婴儿笑声", Handler::PlayEffect, true},
    {"按钮_播放75", Kind::Button, {536, 568, 64, 32}, "直升飞机", "直升飞机", Handler::PlayEffect, true},
    {"按钮_播放66", Kind::Button, {536, 528, 64, 32}, "神经热线", "精神病热线", Handler::PlayEffect, true},
    {"按钮_播放52", Kind::Button, {608, 200, 64, 32}, "贱笑", "贱笑", Handler::PlayEffect, true},
    {"按钮_播放69", Kind::Button, {608, 160, 64, 32}, "激烈掌声", "激烈掌声", Handler::PlayEffect, true},
    {"按钮_播放68", Kind::Button, {680, 200, 64, 32}, "鬼叫声男", "鬼叫声(男)", Handler::PlayEffect, true},
    {"按钮_播放67", Kind::Button, {88, 480, 64, 32}, "鼓声", "鼓声", Handler::PlayEffect, true},
    {"按钮_播放71", Kind::Button, {608, 528, 64, 32}, "狗叫", "狗叫", Handler::PlayEffect, true},
    {"按钮_播放3", Kind::Button, {160, 376, 64, 32}, "开枪", "开枪", Handler::PlayEffect, true},
    {"按钮_播放11", Kind::Button, {88, 120, 64, 32}, "男人咳嗽", "男人咳嗽声", Handler::PlayEffect, true},
    {"按钮_播放15", Kind::Button, {16, 376, 64, 32}, "敲锣声音", "敲锣声音", Handler::PlayEffect, true},
    {"按钮_播放19", Kind::Button, {88, 416, 64, 32}, "敲钟声", "敲钟声", Handler::PlayEffect, true},
    {"按钮_播放23", Kind::Button, {536, 120, 64, 32}, "轻微掌声", "轻微掌声", Handler::PlayEffect, true},
    {"按钮_播放40", Kind::Button, {232, 416, 64, 32}, "群斗剑击", "群斗剑击", Handler::PlayEffect, true},
    {"按钮_播放87", Kind::Button, {16, 120, 64, 32}, "Dravik笑", "Dravik笑声", Handler::PlayEffect, true},
    {"按钮_播放86", Kind::Button, {88, 376, 64, 32}, "给枪上膛", "给枪上膛", Handler::PlayEffect, true},
    {"按钮_播放18", Kind::Button, {160, 480, 64, 32}, "救护车", "救护车", Handler::PlayEffect, true},
    {"按钮_播放", Kind::Button, {160, 416, 64, 32}, "手枪声音", "手枪声音", Handler::PlayEffect, true},
    {"按钮_播放10", Kind::Button, {608, 120, 64, 32}, "尖叫声", "尖叫声", Handler::PlayEffect, true},
    {"按钮_播放36", Kind::Button, {16, 240, 64, 32}, "女人呻吟", "女人呻吟声", Handler::PlayEffect, true},
    {"按钮_播放44", Kind::Button, {232, 296, 64, 32}, "亲嘴声", "亲嘴声(敷衍)", Handler::PlayEffect, true},
    {"按钮_播放20", Kind::Button, {680, 120, 64, 32}, "群众笑声", "群众笑声", Handler::PlayEffect, true},
    {"按钮_播放28", Kind::Button, {16, 200, 64, 32}, "亲嘴声女", "亲嘴声(女)", Handler::PlayEffect, true},
    {"按钮_播放24", Kind::Button, {16, 160, 64, 32}, "乌鸦飞过", "乌鸦飞过", Handler::PlayEffect, true},
    {"透明标签7", Kind::TransparentLabel, {56, 776, 152, 24}, "Lumaren 官方网站 www.example.com", "", Handler::None, false},
    {"透明标签1", Kind::TransparentLabel, {320, 104, 192, 24}, "自定义添加MP3格式的文件双击播放", "", Handler::None, true},
    {"按钮16", Kind::Button, {464, 432, 56, 24}, "删除", "", Handler::DeleteMusicEntry, true},
    {"按钮15", Kind::Button, {384, 432, 64, 24}, "暂停", "", Handler::PausePlayback, true},
    {"按钮14", Kind::Button, {312, 432, 56, 24}, "添加", "", Handler::AddMusicFile, true},
    {"通用对话框1", Kind::FileDialog, {896, 536, 26, 26}, "", "", Handler::None, false},
    {"列表框1", Kind::ListBox, {304, 128, 208, 296}, "", "", Handler::PlayMusicEntry, true},
    {"按钮13", Kind::Button, {344, 616, 72, 32}, "客服QQ", "", Handler::OpenChatA, true},
    {"按钮2", Kind::Button, {440, 616, 72, 32}, "客服QQ", "", Handler::OpenChatB, true},
    {"按钮1", Kind::Button, {248, 616, 72, 32}, "客服QQ", "", Handler::OpenChatA, true},
    {"单选分组框1", Kind::GroupFrame, {528, 104, 224, 136}, "常用音效", "", Handler::None, true},
    {"单选分组框2", Kind::GroupFrame, {8, 104, 296, 176}, "人物音效", "", Handler::None, true},
    {"单选分组框3", Kind::GroupFrame, {8, 280, 296, 176}, "人物/场景音效", "", Handler::None, true},
    {"单选分组框4", Kind::GroupFrame, {528, 240, 224, 216}, "开场音效", "", Handler::None, true},
    {"单选分组框5", Kind::GroupFrame, {528, 456, 224, 56}, "天气音效", "", Handler::None, true},
    {"单选分组框7", Kind::GroupFrame, {8, 456, 224, 192}, "特殊音效", "", Handler::None, true},
    {"单选分组框6", Kind::GroupFrame, {528, 512, 224, 136}, "其他音效", "", Handler::None, true},
};
// clang-format on
static_assert(std::size(kControls) == 102);

// A row that bound a handler to a control of another kind would have the window cast one
// widget to another: the table does not build.
constexpr bool EveryHandlerOnItsKind() {
    // Rows with Handler::None are skipped: KindOf maps None to Button, while labels, frames, the
    // media player and the file dialog all carry None.
    for (const auto& c : kControls)
        if (c.handler != Handler::None && c.kind != KindOf(c.handler)) return false;
    // True only after every row has passed, so a single mismatched row is enough to fail.
    return true;
}
// Evaluated by the compiler, so a bad row is caught at build time, before the window can cast a
// widget by the wrong kind.
static_assert(EveryHandlerOnItsKind(), "a handler is bound to a control of another kind");

}  // namespace

// A view of all rows in creation order; the static_assert above pins its size at 102.
std::span<const Control> Controls() { return kControls; }

// A linear search over the table that returns the first row whose name matches exactly, with no
// case folding.
const Control* FindControl(std::string_view name) {
    for (const auto& c : kControls) {
        if (c.name == name) return &c;
    }
    // An unknown name gives nullptr, so callers must check before dereferencing.
    return nullptr;
}

// Both effect handlers count, so the row with PlayEffectDirect is treated as an effect button as
// well.
bool IsEffectButton(const Control& c) {
    return c.handler == Handler::PlayEffect || c.handler == Handler::PlayEffectDirect;
}

// Appends ".mp3" to the clip, not the caption. The clip "砸玻璃声音" gives "砸玻璃声音.mp3", although its
// caption is shorter. A control with an empty clip, such as any non-effect row, would give just
// ".mp3", so pass only rows that IsEffectButton accepts.
std::string ClipFileName(const Control& effect) {
    std::string name(effect.clip);
    name += ".mp3";
    return name;
}

// Returns the first GroupFrame, in table order, whose rectangle holds the control's whole
// rectangle. Edges count as inside, so a control flush with a frame's border still belongs to it.
const Control* GroupOf(const Control& c) {
    for (const auto& frame : kControls) {
        // Skips the control itself, so a frame passed in is not its own group. Example: button
        // {536,160,64,32} spans to x 600 and y 192, which lies inside frame {528,104,224,136} (up
        // to x 752 and y 240), so that frame is returned.
        if (frame.kind == Kind::GroupFrame && &frame != &c && frame.rect.Contains(c.rect)) {
            return &frame;
        }
    }
    // No frame holds it: the list box {304,128,208,296} reaches x 512, which passes the left
    // frames' edge at 304 while starting left of the right frames at 528, so it gets nullptr.
    return nullptr;
}

}  // namespace quellon::ui
