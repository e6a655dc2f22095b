/*
 * Tests of the extras' calls against a recording fake that logs each call as a line of text.
 * Pinning and unpinning must set the on-top setting to a fixed value on every call, and opening a
 * link must pass its constant on unchanged.
 */
#include "core/extras/extras.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "fakes.h"

namespace quellon {
namespace {

using ::testing::ElementsAre;
using namespace quellon::testing;

// Two pins in a row must log true twice; a toggle would log false on the second call.
TEST(Extras, PinningWritesTheSettingWithoutToggling) {
    CallLog log;
    RecordingUrls window(log);
    PinOnTop(window);
    PinOnTop(window);
    Unpin(window);
    Unpin(window);
    EXPECT_THAT(log.calls, ElementsAre("OnTop true", "OnTop true", "OnTop false", "OnTop false"));
}

TEST(Extras, LinksAreHandedOverWhole) {
    CallLog log;
    RecordingUrls urls(log);
    OpenLink(urls, Link::Shop);
    OpenLink(urls, Link::ChatA);
    OpenLink(urls, Link::ChatB);
    EXPECT_THAT(log.calls, ElementsAre("OpenUrl " + std::string(kShopAddress),
                                       "OpenUrl " + std::string(kChatLinkA),
                                       "OpenUrl " + std::string(kChatLinkB)));
    // Both chat links must fit one pattern with a numeric uin, and must differ from each other.
    const std::regex chat(R"(tencent://message/\?uin=\d+&Site=&Menu=yes)");
    EXPECT_TRUE(std::regex_match(std::string(kChatLinkA), chat));
    EXPECT_TRUE(std::regex_match(std::string(kChatLinkB), chat));
    EXPECT_NE(kChatLinkA, kChatLinkB);
}

}  // namespace
}  // namespace quellon
