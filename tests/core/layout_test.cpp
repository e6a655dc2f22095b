/*
 * Checks the fixed control table that Controls() returns: its size, unique names and creation
 * order, which entries are hidden, how effect buttons sit inside group frames by rectangle, that
 * visible controls never overlap, and the caption, handler and clip file of chosen rows. Tests
 * either walk the whole table or look rows up by name with FindControl. Any edit to the table's
 * order, positions, captions or visibility has to keep these counts and rows in step.
 */
#include "core/ui/layout.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace quellon::ui {
namespace {

TEST(Layout, HasEveryControlOnceInCreationOrder) {
    const auto controls = Controls();
    // 102 entries in all, of which the effect-button test below expects exactly 77 to be effect
    // buttons.
    ASSERT_EQ(controls.size(), 102u);
    std::set<std::string_view> names;
    // std::set::insert returns false in .second for a name already present, so each duplicate
    // fails once and prints the repeated name.
    for (const auto& c : controls) EXPECT_TRUE(names.insert(c.name).second) << c.name;
    // These four indexes pin creation order at the front, the sixth entry (index 5), index 94 and
    // the back, so reordering the table fails here even when every name is still present.
    EXPECT_EQ(controls.front().name, "图片框2");
    EXPECT_EQ(controls[5].name, "按钮_播放45");
    EXPECT_EQ(controls[94].name, "按钮1");
    EXPECT_EQ(controls.back().name, "单选分组框6");
    EXPECT_NE(FindControl("按钮_播放"), nullptr);  // a whole name without a number
}

TEST(Layout, OnlyThePlayerDialogAndSiteLabelAreHidden) {
    std::set<std::string_view> hidden;
    for (const auto& c : Controls())
        if (!c.visible) hidden.insert(c.name);
    // Exactly these three may be invisible: hiding any other control, or showing one of these,
    // fails the set comparison.
    EXPECT_EQ(hidden, (std::set<std::string_view>{"媒体播放1", "通用对话框1", "透明标签7"}));
}

TEST(Layout, EffectButtonsFallIntoTheirGroupsByContainment) {
    std::map<std::string_view, int> perGroup;
    int effects = 0;
    for (const auto& c : Controls()) {
        // Only buttons are checked here. Frames, labels and the rest are skipped.
        if (c.kind != Kind::Button) continue;
        const Control* group = GroupOf(c);
        // Buttons that are not effect buttons must get no group from GroupOf, so moving one into a
        // frame fails.
        if (!IsEffectButton(c)) {
            EXPECT_EQ(group, nullptr) << c.name << " must stand outside every frame";
            continue;
        }
        ++effects;
        ASSERT_NE(group, nullptr) << c.name;
        // Frames are counted again straight from their rectangles, independent of GroupOf. A
        // button inside two nested or overlapping frames, or inside none, fails even if GroupOf
        // returns one of them.
        int frames = 0;
        for (const auto& f : Controls())
            if (f.kind == Kind::GroupFrame && f.rect.Contains(c.rect)) ++frames;
        EXPECT_EQ(frames, 1) << c.name;
        // The tally is keyed by the frame's caption, so two frames with the same caption would add
        // into one count.
        ++perGroup[group->caption];
    }
    // 77 is the sum of the per-group counts below: 9 + 16 + 16 + 12 + 3 + 9 + 12.
    EXPECT_EQ(effects, 77);
    EXPECT_EQ(perGroup, (std::map<std::string_view, int>{{"常用音效", 9},
                                                         {"人物音效", 16},
                                                         {"人物/场景音效", 16},
                                                         {"开场音效", 12},
                                                         {"天气音效", 3},
                                                         {"其他音效", 9},
                                                         {"特殊音效", 12}}));
}

// Frames are left out because each one encloses its own buttons. Hidden controls are left out as
// well, so they may share space with visible ones.
TEST(Layout, VisibleControlsDoNotOverlapExceptFramesOverTheirButtons) {
    std::vector<const Control*> shown;
    for (const auto& c : Controls())
        if (c.visible && c.kind != Kind::GroupFrame) shown.push_back(&c);
    // Each unordered pair is checked once, because j starts after i. With n shown controls that is
    // n(n-1)/2 checks.
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->rect.Overlaps(shown[j]->rect))
                << shown[i]->name << " overlaps " << shown[j]->name;
}

TEST(Layout, TheFourteenCaptionsThatDifferFromTheirClips) {
    const std::map<std::string_view, std::string_view> expected = {
        {"按钮_播放45", "该缴话费了.mp3"},   {"按钮_播放30", "Crazy Frog - 特效音效.mp3"},
        {"按钮_播放72", "砸玻璃声音.mp3"},   {"按钮_播放16", "鬼叫声(女).mp3"},
        {"按钮_播放65", "做人要厚道点.mp3"}, {"按钮_播放89", "非诚勿扰亮灯.mp3"},
        {"按钮_播放91", "打架现场声音.mp3"}, {"按钮_播放66", "精神病热线.mp3"},
        {"按钮_播放68", "鬼叫声(男).mp3"},   {"按钮_播放11", "男人咳嗽声.mp3"},
        {"按钮_播放87", "Dravik笑声.mp3"},   {"按钮_播放36", "女人呻吟声.mp3"},
        {"按钮_播放44", "亲嘴声(敷衍).mp3"}, {"按钮_播放28", "亲嘴声(女).mp3"}};
    std::map<std::string_view, std::string> differing;
    for (const auto& c : Controls())
        if (IsEffectButton(c) && c.caption != c.clip) differing[c.name] = ClipFileName(c);
    // The size check catches an extra differing button that the loop below would not see. It also
    // stops before differing[name], which inserts an empty string for a missing name.
    ASSERT_EQ(differing.size(), expected.size());
    for (const auto& [name, clip] : expected) EXPECT_EQ(differing[name], clip) << name;
}

// Rows as the user sees them: effect buttons from every kind of caption, and every control
// around the music list.
TEST(Layout, RowsAsTheUserSeesThem) {
    // The fields this test compares, copied from Control. A row with an empty clip skips the clip
    // check.
    struct Row {
        std::string_view name;
        Kind kind;
        Rect rect;
        std::string_view caption, clip;
        Handler handler;
    };
    // clang-format off
    const Row rows[] = {
        {"按钮_播放69", Kind::Button, {608, 160, 64, 32}, "激烈掌声", "激烈掌声.mp3", Handler::PlayEffect},
        {"按钮_播放41", Kind::Button, {88, 520, 64, 32}, "Cs 音效", "Cs 音效.mp3", Handler::PlayEffect},
        {"按钮_播放4", Kind::Button, {536, 376, 96, 32}, "婚礼开场(女声)", "婚礼开场(女声).mp3", Handler::PlayEffect},
        {"按钮_播放1", Kind::Button, {640, 336, 104, 32}, "刘华强出场", "刘华强出场.mp3", Handler::PlayEffect},
        {"按钮_播放32", Kind::Button, {160, 296, 64, 32}, "小孩笑声1", "小孩笑声1.mp3", Handler::PlayEffect},
        {"按钮3", Kind::Button, {160, 600, 64, 32}, "版权", "版权.mp3", Handler::PlayEffect},
        {"按钮_播放84", Kind::Button, {88, 600, 64, 32}, "恐怖笛声", "恐怖笛声.mp3", Handler::PlayEffectDirect},
        {"图片框1", Kind::PictureBox, {0, 0, 764, 100}, "", "", Handler::OpenShopOnRelease},
        {"图片框2", Kind::PictureBox, {240, 512, 280, 56}, "", "", Handler::OpenShopOnPress},
        {"列表框1", Kind::ListBox, {304, 128, 208, 296}, "", "", Handler::PlayMusicEntry},
        {"按钮14", Kind::Button, {312, 432, 56, 24}, "添加", "", Handler::AddMusicFile},
        {"按钮15", Kind::Button, {384, 432, 64, 24}, "暂停", "", Handler::PausePlayback},
        {"按钮16", Kind::Button, {464, 432, 56, 24}, "删除", "", Handler::DeleteMusicEntry},
        {"按钮4", Kind::Button, {248, 576, 72, 32}, "暂停", "", Handler::PausePlayback},
        {"滑块条1", Kind::Slider, {320, 464, 200, 40}, "", "", Handler::ApplyVolume},
        {"按钮_播放85", Kind::Button, {344, 576, 72, 32}, "置顶", "", Handler::PinOnTop},
        {"按钮_播放51", Kind::Button, {440, 576, 72, 32}, "取消置顶", "", Handler::Unpin},
        {"按钮1", Kind::Button, {248, 616, 72, 32}, "客服QQ", "", Handler::OpenChatA},
        {"按钮13", Kind::Button, {344, 616, 72, 32}, "客服QQ", "", Handler::OpenChatA},
        {"按钮2", Kind::Button, {440, 616, 72, 32}, "客服QQ", "", Handler::OpenChatB},
        {"透明标签1", Kind::TransparentLabel, {320, 104, 192, 24}, "自定义添加MP3格式的文件双击播放", "", Handler::None},
        {"标签1", Kind::Label, {256, 472, 48, 24}, "音量调节", "", Handler::None},
    };
    // clang-format on

    for (const auto& r : rows) {
        // ASSERT ends the test at the first name that is not found, before c is dereferenced.
        const Control* c = FindControl(r.name);
        ASSERT_NE(c, nullptr) << r.name;
        EXPECT_EQ(c->kind, r.kind) << r.name;
        EXPECT_EQ(c->rect, r.rect) << r.name;
        EXPECT_EQ(c->caption, r.caption) << r.name;
        // The handler is checked per row because names do not decide it: 按钮_播放85 pins on top, 按钮3
        // plays an effect, and 按钮1 and 按钮13 share OpenChatA.
        EXPECT_EQ(c->handler, r.handler) << r.name;
        // Controls without a clip, such as the list, slider and pause buttons, are never passed to
        // ClipFileName.
        if (!r.clip.empty()) {
            EXPECT_EQ(ClipFileName(*c), r.clip) << r.name;
        }
    }
}

}  // namespace
}  // namespace quellon::ui
