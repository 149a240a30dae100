/*
 * Keeps a profile file as a list of byte lines, each with its own line ending, so lines that are
 * not edited are written back unchanged. Lookups decode each line as UTF-8 when it is searched. A
 * section is the run of lines from a header up to the next header. SetValue() edits, inserts or
 * appends lines in place. Text() joins the lines again, and Save() checks the target and its
 * directory and then replaces the file through QSaveFile.
 */
#include "print/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "print/IniFormat.h"

namespace print {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// Only the file's first line can carry the byte order mark; it is dropped before decoding so a
// header on that line still matches.
QString DecodedLine(const QByteArray& content, bool firstLine) {
    if (firstLine && content.startsWith(kUtf8Bom))
        return QString::fromUtf8(content.mid(kUtf8Bom.size()));
    return QString::fromUtf8(content);
}

// Example: "  [ Report ] ; x" gives "Report"; a header without ']' takes the rest of the line, so
// "[Report" also gives "Report".
std::optional<QString> SectionName(const QString& line) {
    const QString text = line.trimmed();
    if (!text.startsWith(QLatin1Char('['))) return std::nullopt;
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    return (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsQuote(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

bool QuotedPair(const QString& value) {
    // "'a'" counts, "\"a'" does not, and a lone quote is too short to count.
    return value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back();
}

// At most `limit` characters (code points), never half a surrogate pair.
QString CutToLimit(const QString& value, int limit) {
    qsizetype units = 0;
    for (int chars = 0; chars < limit && units < value.size(); ++chars) {
        // A high surrogate takes two units only when another unit follows it. Example: a limit of
        // 2 over "a", an emoji and "b" keeps "a" and the emoji, three units.
        units += (value.at(units).isHighSurrogate() && units + 1 < value.size()) ? 2 : 1;
    }
    return value.left(units);
}

QString ReadValue(const QString& raw) {
    QString value = raw.trimmed();
    // Only one pair is removed: ""x"" reads as "x" with its inner quotes.
    if (QuotedPair(value)) value = value.mid(1, value.size() - 2);
    return CutToLimit(value, ini_format::kValueReadLimit);
}

QString WrittenValue(QString value) {
    // CR LF is replaced first so it becomes one blank, not two.
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Example: " a" is written as "\" a\"", and 'x' as "\"'x'\"", which reads back as 'x' because
    // only the outer pair is stripped.
    if (value != value.trimmed() || QuotedPair(value))
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

bool HasWriteBit(QFile::Permissions permissions) {
    // Any one of the owner, group or other write bits counts.
    return permissions & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther);
}

// The file a path finally names, following symbolic links; empty for a loop.
QString FinalTarget(const QString& path) {
    QString target = QFileInfo(path).absoluteFilePath();
    // A chain longer than 40 links is treated as a loop.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(target);
        if (!info.isSymLink()) return target;
        target = info.symLinkTarget();
    }
    return QString();
}

}  // namespace

// Splits the bytes at each CR LF, LF or lone CR. Example: "a\r\n\nb" gives "a" with CR LF, "" with
// LF, and "b" with no ending. A final line break adds no empty line.
IniFile::IniFile(const QByteArray& text) {
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && text.at(end) != '\n' && text.at(end) != '\r') ++end;
        Line line;
        line.content = text.mid(start, end - start);
        qsizetype next = end;
        if (end < size) {
            next = (text.at(end) == '\r' && end + 1 < size && text.at(end + 1) == '\n') ? end + 2
                                                                                        : end + 1;
            line.ending = text.mid(end, next - end);
        }
        lines_.push_back(std::move(line));
        start = next;
    }
}

std::optional<IniFile> IniFile::Load(const QString& path) {
    QFile file(path);
    // A missing file is not an error: it loads as empty and will be created when saved.
    if (!file.exists()) return IniFile();
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return IniFile(file.readAll());
}

int IniFile::FindSection(const QString& section) const {
    for (int i = 0; i < int(lines_.size()); ++i) {
        const std::optional<QString> name = SectionName(DecodedLine(lines_[i].content, i == 0));
        if (name && SameName(*name, section)) return i;
    }
    return -1;
}

int IniFile::FindKey(int header, const QString& key, int* last) const {
    *last = header;
    for (int i = header + 1; i < int(lines_.size()); ++i) {
        const QString line = DecodedLine(lines_[i].content, false);
        // The search stops at the next header, so keys of later sections are never matched.
        if (SectionName(line)) break;
        // Blank lines do not move `last`, so a new key goes before the blank lines that end a
        // section.
        if (!line.trimmed().isEmpty()) *last = i;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Only the text before the first '=' is compared; lines without '=' never match.
        if (equals >= 0 && SameName(line.left(equals).trimmed(), key)) return i;
    }
    return -1;
}

std::optional<QString> IniFile::Value(const QString& section, const QString& key) const {
    const int header = FindSection(section);
    if (header < 0) return std::nullopt;
    int last = 0;
    const int entry = FindKey(header, key, &last);
    if (entry < 0) return std::nullopt;
    const QString line = DecodedLine(lines_[entry].content, false);
    // The value is everything after the first '=' on the line.
    return ReadValue(line.mid(line.indexOf(QLatin1Char('=')) + 1));
}

QByteArray IniFile::NewLineEnding() const {
    for (const Line& line : lines_) {
        if (!line.ending.isEmpty()) return line.ending;
    }
    // A file with no line ending at all, an empty one included, gets CR LF.
    return QByteArrayLiteral("\r\n");
}

void IniFile::SetValue(const QString& section, const QString& key, const QString& value) {
    const QByteArray ending = NewLineEnding();
    const QByteArray entry = (key + QLatin1Char('=') + WrittenValue(value)).toUtf8();

    const int header = FindSection(section);
    if (header >= 0) {
        int last = header;
        const int at = FindKey(header, key, &last);
        if (at >= 0) {
            // The whole line is replaced and its ending is kept.
            lines_[at].content = entry;
            return;
        }
        // When the section's last line is the file's last line, it gets an ending so the new entry
        // starts on its own line.
        if (lines_[last].ending.isEmpty()) lines_[last].ending = ending;
        lines_.insert(lines_.begin() + last + 1, Line{entry, ending});
        return;
    }

    if (!lines_.empty()) {
        if (lines_.back().ending.isEmpty()) lines_.back().ending = ending;
        // A blank line goes before the new section unless the file already ends with one.
        if (!lines_.back().content.trimmed().isEmpty()) lines_.push_back(Line{{}, ending});
    }
    lines_.push_back(Line{(QLatin1Char('[') + section + QLatin1Char(']')).toUtf8(), ending});
    lines_.push_back(Line{entry, ending});
}

QByteArray IniFile::Text() const {
    QByteArray text;
    for (const Line& line : lines_) text += line.content + line.ending;
    return text;
}

PrintStatus IniFile::WriteFailure(const QString& path) {
    return PrintStatus::Error(
        QStringLiteral("Unable to write to %1").arg(QFileInfo(path).absoluteFilePath()));
}

PrintStatus IniFile::Save(const QString& path) const {
    // Built first so every failure below returns the same message naming `path`.
    const PrintStatus failed = WriteFailure(path);

    const QString target = FinalTarget(path);
    if (target.isEmpty()) return failed;
    const QFileInfo info(target);
    const QFileInfo directory(info.absolutePath());
    // Only the permission bits are checked, not whether this process could write.
    if (!directory.isDir() || !HasWriteBit(directory.permissions())) return failed;
    if (info.exists() && (!info.isFile() || !HasWriteBit(info.permissions()))) return failed;

    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) return failed;
    // The temporary file takes the old file's permissions, so the replaced file keeps them.
    if (info.exists()) file.setPermissions(info.permissions());
    const QByteArray text = Text();
    // A short write cancels the save and leaves the target as it was.
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return failed;
    }
    // The commit puts the new file in the target's place; until then the old file stays whole.
    if (!file.commit()) return failed;
    return PrintStatus::Ok();
}

}  // namespace print
