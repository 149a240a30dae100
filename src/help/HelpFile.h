#pragma once
// One help file (format in HelpFileFormat.h), read and checked as a whole:
// its title, its contents section and its numbered topics.
//
// Reading never fails silently: a file that cannot be read, is not a help
// file, or has a fault in its text gives a HelpFile whose Error() names the
// file (and the line, for a fault in the text) and which holds no topics.

#include <QString>
#include <vector>

namespace help {

struct HelpBlock {
    enum class Kind { Paragraph, ListItem, Subheading };
    Kind kind = Kind::Paragraph;
    QString text;
};

struct HelpSection {
    int number = 0;  // the topic number; 0 for the contents section
    QString title;   // empty for the contents section
    std::vector<HelpBlock> blocks;
};

class HelpFile {
  public:
    // No file: no error, no topics.
    HelpFile() = default;
    // Reads the file at `path`.
    static HelpFile Read(const QString& path);
    // Reads help text `bytes` as if it were the file at `path`.
    static HelpFile Parse(const QString& path, const QByteArray& bytes);

    // Empty when the file was read; otherwise what was wrong, naming the file.
    const QString& Error() const { return error_; }
    const QString& Path() const { return path_; }
    // The @title line; empty when the file has none.
    const QString& Title() const { return title_; }
    // The contents section; no blocks when the file has none.
    const HelpSection& Contents() const { return contents_; }
    // Every topic, in file order.
    const std::vector<HelpSection>& Topics() const { return topics_; }
    // Topic `number`, or null when the file has no such topic.
    const HelpSection* Topic(int number) const;

  private:
    explicit HelpFile(const QString& path) : path_(path) {}
    void Fail(const QString& error);

    QString path_;
    QString error_;
    QString title_;
    HelpSection contents_;
    std::vector<HelpSection> topics_;
};

}  // namespace help
