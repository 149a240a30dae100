/*
 * Turns a help file's bytes into a HelpFile. Read opens the file and hands its bytes to Parse,
 * which decodes UTF-8, checks the first line and then reads the rest line by line. While it reads,
 * it keeps the section being filled and the block that further text continues. Any fault calls
 * Fail and returns at once, so a result holds either one error and no topics, or the whole file.
 */
#include "help/HelpFile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include "help/HelpFileFormat.h"

namespace help {

namespace {

// Splits "@topic 1009 The main window" after its keyword into the number and
// the title; false when the number or the title is missing or out of range.
bool SplitTopicLine(const QString& rest, int& number, QString& title) {
    // Trimming first lets extra blanks stand around the number; the first blank left ends the
    // number, and -1 means a number with no title.
    const QString trimmed = rest.trimmed();
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    if (blank <= 0) return false;
    const QString digits = trimmed.left(blank);
    // Only ASCII digits pass, so a sign such as "+5" or "-5" is refused before the conversion.
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    // Too many digits make toLongLong fail and are refused with it; 0 and 1000000000 fall outside
    // 1 to kMaxTopic.
    if (!ok || value < 1 || value > format::kMaxTopic) return false;
    number = static_cast<int>(value);
    title = trimmed.mid(blank + 1).trimmed();
    return !title.isEmpty();
}

// The keyword a directive line starts with, when it is exactly that keyword
// or the keyword followed by a blank.
bool StartsWithKeyword(const QString& line, const char* keyword, QString& rest) {
    const QString word = QString::fromLatin1(keyword);
    if (!line.startsWith(word)) return false;
    // The keyword must end the line or be followed by a blank, so "@titles" is no @title line and
    // later counts as an unknown directive.
    if (line.size() > word.size() && line[word.size()] != QLatin1Char(' ')) return false;
    rest = line.mid(word.size());
    return true;
}

}  // namespace

HelpFile HelpFile::Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        HelpFile result(path);
        result.Fail(QStringLiteral("The help file %1 cannot be opened: %2.")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
        return result;
    }
    return Parse(path, file.readAll());
}

HelpFile HelpFile::Parse(const QString& path, const QByteArray& bytes) {
    HelpFile result(path);
    const QString shownPath = QDir::toNativeSeparators(path);
    // hasError reports any invalid byte sequence, which then fails the whole file.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        result.Fail(QStringLiteral("The help file %1 is not UTF-8 text.").arg(shownPath));
        return result;
    }
    // CR LF becomes LF before splitting so that no line keeps a trailing CR that would spoil the
    // first-line check and the text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // split always gives at least one element, so first() exists even for empty bytes, which then
    // fail this check.
    if (lines.first() != QString::fromLatin1(format::kFirstLine)) {
        result.Fail(QStringLiteral("The help file %1 is not an Errandor help file: its first line "
                                   "must read \"%2\".")
                        .arg(shownPath, QString::fromLatin1(format::kFirstLine)));
        return result;
    }

    // section points at contents_ or at topics_.back(); it is set again right after each push_back
    // to topics_, so a reallocation never leaves it stale.
    HelpSection* section = nullptr;  // the section being read
    // block is only ever the last block of section: every push_back to blocks either resets it or
    // points it at the new back, so it stays valid too.
    HelpBlock* block = nullptr;      // the paragraph or item that text continues
    bool sawContents = false;
    bool sawTitle = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const auto fault = [&](const QString& what) {
            result.Fail(QStringLiteral("The help file %1, line %2: %3.")
                            .arg(shownPath)
                            .arg(i + 1)
                            .arg(what));
        };
        // Comments are dropped before anything else, so a ';' line may stand before the first
        // section or inside a paragraph without ending it.
        if (line.startsWith(QLatin1Char(format::kComment))) continue;
        QString rest;
        if (StartsWithKeyword(line, format::kTitle, rest)) {
            if (section || sawTitle) {
                fault(QStringLiteral("@title must come once, before the first section"));
                return result;
            }
            result.title_ = rest.trimmed();
            sawTitle = true;
            continue;
        }
        if (StartsWithKeyword(line, format::kContents, rest)) {
            if (sawContents || !rest.trimmed().isEmpty()) {
                fault(QStringLiteral("@contents must come once, alone on its line"));
                return result;
            }
            sawContents = true;
            section = &result.contents_;
            block = nullptr;
            continue;
        }
        if (StartsWithKeyword(line, format::kTopic, rest)) {
            HelpSection topic;
            if (!SplitTopicLine(rest, topic.number, topic.title)) {
                fault(QStringLiteral("a topic needs a number from 1 to %1 and a title")
                          .arg(format::kMaxTopic));
                return result;
            }
            // Topic scans the topics read so far, so a repeated number is caught at its second
            // line.
            if (result.Topic(topic.number)) {
                fault(QStringLiteral("topic %1 is there twice").arg(topic.number));
                return result;
            }
            result.topics_.push_back(std::move(topic));
            section = &result.topics_.back();
            block = nullptr;
            continue;
        }
        // Checked only after the three keywords, so any other '@' line is refused; a literal line
        // starts with '\' and never reaches here.
        if (line.startsWith(QLatin1Char('@'))) {
            fault(QStringLiteral("unknown directive %1").arg(line.section(QLatin1Char(' '), 0, 0)));
            return result;
        }
        // A line of only blanks ends the block too, so the next text line starts a new paragraph.
        if (line.trimmed().isEmpty()) {
            block = nullptr;
            continue;
        }
        if (!section) {
            fault(QStringLiteral("text before the first @contents or @topic line"));
            return result;
        }
        // A literal line is kept out of the subheading and list item checks, so "\- x" becomes
        // paragraph text "- x".
        if (line.startsWith(QLatin1Char(format::kLiteral))) {
            // Taken as text; continues the block above like any text line.
        } else if (line.startsWith(QLatin1String(format::kSubheading))) {
            section->blocks.push_back(
                {HelpBlock::Kind::Subheading,
                 line.mid(qsizetype(sizeof format::kSubheading) - 1).trimmed()});
            block = nullptr;
            continue;
        } else if (line.startsWith(QLatin1String(format::kListItem))) {
            section->blocks.push_back(
                {HelpBlock::Kind::ListItem,
                 line.mid(qsizetype(sizeof format::kListItem) - 1).trimmed()});
            // A list item stays the current block, so the lines after it join its text until a
            // blank line.
            block = &section->blocks.back();
            continue;
        }
        const QString words =
            (line.startsWith(QLatin1Char(format::kLiteral)) ? line.mid(1) : line).trimmed();
        if (block) {
            // Joined with one blank: "Click" then "the button" becomes "Click the button".
            block->text += QLatin1Char(' ') + words;
        } else {
            section->blocks.push_back({HelpBlock::Kind::Paragraph, words});
            block = &section->blocks.back();
        }
    }
    return result;
}

const HelpSection* HelpFile::Topic(int number) const {
    for (const HelpSection& topic : topics_)
        if (topic.number == number) return &topic;
    return nullptr;
}

// Everything but the path is cleared, so a failed file shows no partly read title, contents or
// topics.
void HelpFile::Fail(const QString& error) {
    error_ = error;
    title_.clear();
    contents_ = HelpSection();
    topics_.clear();
}

}  // namespace help
