/*
 * These tests check the help file reader. Parse takes a path and raw bytes and builds a title, a
 * contents section and numbered topics made of typed blocks. When the text is faulty, it returns
 * an error that names the path and line and leaves no topics. Read loads the same kind of file
 * from disk and reports a file it cannot open in the same way. The last test holds the installed
 * files to the topic-number constants the program uses.
 */
#include "help/HelpFile.h"

#include <gtest/gtest.h>

#include <QDir>

#include "HelpTestSupport.h"
#include "help/HelpTopics.h"

namespace {

using help::HelpBlock;
using help::HelpFile;

// This path is only used as the name in error messages; Parse never opens it.
const QString kPath = QStringLiteral("/opt/errandor/TEST.HLP");

// The header line must come first. CRLF and LF line ends are both accepted. Lines starting with
// ';' are dropped. A paragraph's lines are joined with single spaces after trimming, and a blank
// line ends it. An indented line continues a list item. A backslash keeps a leading "@", "-" or
// "##" as plain text, and a line escaped this way joins whatever block is open.
TEST(HelpFile, ReadsTitleContentsTopicsAndTheirBlocks) {
    const HelpFile file = HelpFile::Parse(kPath,
                                          "ERRANDOR HELP 1\r\n"
                                          "; a comment\r\n"
                                          "@title Test Help\r\n"
                                          "\r\n"
                                          "@contents\r\n"
                                          "Welcome to\r\n"
                                          "  the help.\r\n"
                                          "@topic 12 First topic \r\n"
                                          "One paragraph\n"
                                          "on two lines.\n"
                                          "\n"
                                          "## A heading\n"
                                          "- item one\n"
                                          "  continued\n"
                                          "- item two\n"
                                          "; comments end nothing\n"
                                          "\\@not a directive\n"
                                          "\\- not an item\n"
                                          "\n"
                                          "\\## not a heading\n"
                                          "@topic 7 Second\n");
    ASSERT_EQ(file.Error(), QString());
    EXPECT_EQ(file.Title(), QStringLiteral("Test Help"));
    ASSERT_EQ(file.Contents().blocks.size(), 1u);
    EXPECT_EQ(file.Contents().blocks[0].text, QStringLiteral("Welcome to the help."));
    ASSERT_EQ(file.Topics().size(), 2u);
    EXPECT_EQ(file.Topics()[0].number, 12);
    EXPECT_EQ(file.Topics()[0].title, QStringLiteral("First topic"));
    EXPECT_EQ(file.Topics()[1].number, 7);
    EXPECT_TRUE(file.Topics()[1].blocks.empty());
    // Topic looks a topic up by number and returns a pointer into Topics(), or nullptr when no
    // topic has that number. Topics stay in file order and are not sorted by number.
    EXPECT_EQ(file.Topic(7), &file.Topics()[1]);
    EXPECT_EQ(file.Topic(8), nullptr);

    const std::vector<HelpBlock>& blocks = file.Topic(12)->blocks;
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0].kind, HelpBlock::Kind::Paragraph);
    EXPECT_EQ(blocks[0].text, QStringLiteral("One paragraph on two lines."));
    EXPECT_EQ(blocks[1].kind, HelpBlock::Kind::Subheading);
    EXPECT_EQ(blocks[1].text, QStringLiteral("A heading"));
    EXPECT_EQ(blocks[2].kind, HelpBlock::Kind::ListItem);
    EXPECT_EQ(blocks[2].text, QStringLiteral("item one continued"));
    EXPECT_EQ(blocks[3].kind, HelpBlock::Kind::ListItem);
    EXPECT_EQ(blocks[3].text, QStringLiteral("item two @not a directive - not an item"));
    EXPECT_EQ(blocks[4].kind, HelpBlock::Kind::Paragraph);
    EXPECT_EQ(blocks[4].text, QStringLiteral("## not a heading"));
}

TEST(HelpFile, FaultsAreReportedWithTheFileAndLine) {
    struct Case {
        const char* text;
        const char* says;  // part of the message after the file's name
    };
    const Case cases[] = {
        {"", "is not an Errandor help file"},
        {"ERRANDOR HELP 2\n@contents\n", "is not an Errandor help file"},
        {"ERRANDOR HELP 1\nstray text\n", "line 2: text before the first @contents or @topic"},
        {"ERRANDOR HELP 1\n@topic 5 A\n@topic 5 B\n", "line 3: topic 5 is there twice"},
        {"ERRANDOR HELP 1\n@topic 0 Zero\n", "line 2: a topic needs a number"},
        {"ERRANDOR HELP 1\n@topic 1000000000 Big\n", "line 2: a topic needs a number"},
        {"ERRANDOR HELP 1\n@topic 12a Odd\n", "line 2: a topic needs a number"},
        {"ERRANDOR HELP 1\n@topic 12\n", "line 2: a topic needs a number"},
        {"ERRANDOR HELP 1\n@topics 12 T\n", "line 2: unknown directive @topics"},
        {"ERRANDOR HELP 1\n@contents\n@title Late\n", "line 3: @title must come once"},
        {"ERRANDOR HELP 1\n@contents\n\n@contents\n", "line 4: @contents must come once"},
        {"ERRANDOR HELP 1\n@contents\n\xff\xfe\n", "is not UTF-8 text"},
    };
    for (const Case& c : cases) {
        const HelpFile file = HelpFile::Parse(kPath, QByteArray(c.text));
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(file.Error().startsWith(QStringLiteral("The help file ") + kPath))
            << file.Error().toStdString();
        EXPECT_TRUE(file.Error().contains(QString::fromLatin1(c.says)))
            << file.Error().toStdString();
        // Every error case leaves no topics, so a partly read file is never returned.
        EXPECT_TRUE(file.Topics().empty());
    }
    const HelpFile missing = HelpFile::Read(QStringLiteral("/nonexistent/ERRAN.HLP"));
    EXPECT_TRUE(missing.Error().startsWith(
        QStringLiteral("The help file /nonexistent/ERRAN.HLP cannot be opened")))
        << missing.Error().toStdString();
}

TEST(HelpFile, ShippedFilesHoldEveryWindowsTopicAndTheMakersContents) {
    // The directory comes from a build-time macro, so the test reads the files that are installed
    // with the program.
    const QDir files(QStringLiteral(ERRANDOR_HELP_FILES_DIR));
    const HelpFile erran = HelpFile::Read(files.filePath(help::kApplicationHelpFileName));
    ASSERT_EQ(erran.Error(), QString());
    std::vector<int> numbers;
    for (const help::HelpSection& topic : erran.Topics()) {
        numbers.push_back(topic.number);
        EXPECT_FALSE(topic.title.isEmpty());
        EXPECT_GE(topic.blocks.size(), 2u) << topic.number;
    }
    // The topics must appear in exactly this order, and each must have a title and at least two
    // blocks. The date selector has no topic of its own and opens the task editor's topic.
    EXPECT_EQ(numbers, (std::vector<int>{help::kMainWindowTopic, help::kTaskEditorTopic,
                                         help::kPrintSetupTopic, help::kRebuildIndexesTopic,
                                         help::kPreviewTopic, help::kFilterTopic}));
    EXPECT_EQ(help::kDateSelectorTopic, help::kTaskEditorTopic);

    // The second installed file needs only a known title and a non-empty contents section.
    const HelpFile quillon = HelpFile::Read(files.filePath(help::kCompanyHelpFileName));
    ASSERT_EQ(quillon.Error(), QString());
    EXPECT_EQ(quillon.Title(), QStringLiteral("Quillon Software Products"));
    EXPECT_FALSE(quillon.Contents().blocks.empty());
}

}  // namespace
