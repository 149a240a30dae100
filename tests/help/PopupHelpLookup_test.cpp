#include "help/PopupHelpLookup.h"

#include <gtest/gtest.h>

#include "HelpTestSupport.h"

namespace {

using help::FindPopupHelp;
using help::PopupHelpList;

const PopupHelpList kList = {
    {"Plain", "plain text"},
    {"ToPlain", "->Plain"},
    {"ToToPlain", "->ToPlain"},
    {"Empty", ""},
    {"ToEmpty", "->Empty"},
    {"ToMissing", "->Missing"},
    {"ToNothing", "->"},
    {"LoopA", "->LoopB"},
    {"LoopB", "->LoopA"},
    {"WithTopic", "has a topic", 1004},
    {"ToWithTopic", "->WithTopic"},
    {"Arrow", " ->not a reference"},
};

struct Case {
    QStringList names;  // control first, then its parents up to the window
    int level;          // -1: nothing found
    const char* text;
    int topic;
};

TEST(FindPopupHelp, FollowsReferencesAndWalksUpToTheWindow) {
    const Case cases[] = {
        {{"Plain"}, 0, "plain text", 0},
        {{"ToPlain"}, 0, "plain text", 0},
        {{"ToToPlain", "Other"}, 0, "plain text", 0},
        {{"WithTopic"}, 0, "has a topic", 1004},
        {{"ToWithTopic"}, 0, "has a topic", 1004},
        {{"Arrow"}, 0, " ->not a reference", 0},
        // An entry without text counts as no entry: the parent is asked.
        {{"Empty", "Plain"}, 1, "plain text", 0},
        {{"ToEmpty", "ToPlain"}, 1, "plain text", 0},
        {{"ToMissing", "Panel", "Plain"}, 2, "plain text", 0},
        {{"ToNothing", "Plain"}, 1, "plain text", 0},
        // Unnamed widgets (a viewport, a frame) are passed on the way up.
        {{"", "", "Plain"}, 2, "plain text", 0},
        {{"LoopA", "Plain"}, 1, "plain text", 0},
        // Nothing found: the walk stops below the window.
        {{"Empty"}, -1, "", 0},
        {{"LoopB"}, -1, "", 0},
        {{"Unknown", "Panel1"}, -1, "", 0},
        {{"plain"}, -1, "", 0},  // names are case-sensitive
        {{}, -1, "", 0},         // the window itself is never looked up
    };
    for (const Case& c : cases) {
        const auto match = FindPopupHelp(kList, c.names);
        SCOPED_TRACE(c.names.join('/').toStdString());
        if (c.level < 0) {
            EXPECT_FALSE(match.has_value());
            continue;
        }
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(match->level, c.level);
        EXPECT_EQ(match->text, QString::fromUtf8(c.text));
        EXPECT_EQ(match->topic, c.topic);
    }
}

}  // namespace
