#pragma once
// A profile (INI) file held as its lines, read and changed one value at a
// time, and written back with every other line as it was. Format facts:
// IniFormat.h.
//
// Writing is safe: the new text goes to a temporary file beside the target,
// which then replaces it in one rename, so a failed write leaves the old file
// whole. A symbolic link stays a link (its target is replaced), and the
// file's permissions are kept. A read-only file or directory (no write
// permission bit at all) is not written, whoever runs the program.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "print/PrintStatus.h"

namespace print {

class IniFile {
  public:
    IniFile() = default;
    explicit IniFile(const QByteArray& text);

    // The file's lines: an empty file when none exists at `path`, nothing when
    // one exists but cannot be read (so that it is never overwritten blind).
    static std::optional<IniFile> Load(const QString& path);

    // The value of `key` in `section`, or nothing when either is missing.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    // Sets `key` in `section`, adding the key or the section when missing.
    void SetValue(const QString& section, const QString& key, const QString& value);

    QByteArray Text() const;
    // Writes the file; the error names `path`: "Unable to write to <path>".
    PrintStatus Save(const QString& path) const;
    // The error of a failed write of `path`.
    static PrintStatus WriteFailure(const QString& path);

  private:
    struct Line {
        QByteArray content;  // without the line ending
        QByteArray ending;   // "\r\n", "\n", "\r" or empty (last line)
    };
    // Index of the first line of the first section named `section` (its
    // header), or -1.
    int FindSection(const QString& section) const;
    // Index of the entry line of `key` in the section whose header is at
    // `header`, or -1; `last` gets the last non-blank line of the section.
    int FindKey(int header, const QString& key, int* last) const;
    QByteArray NewLineEnding() const;

    std::vector<Line> lines_;
};

}  // namespace print
