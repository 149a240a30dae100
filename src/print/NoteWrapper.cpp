/*
 * Splits a note into paragraphs at each CR LF, LF or lone CR. Each paragraph is then word-wrapped
 * with QTextLayout in a fixed bold font at width_ pixels, and every laid-out line is taken as a
 * slice of the paragraph. Lines() collects all of them and drops one trailing empty line.
 */
#include "print/NoteWrapper.h"

#include <QTextLayout>
#include <QTextOption>

namespace print {

namespace {

constexpr int kWrapFontPixels = 13;

// Appends the lines of one paragraph (text without line breaks).
void WrapParagraph(const QString& paragraph, const QFont& font, int width, QStringList& lines) {
    // An empty paragraph still yields one empty line, so blank lines in a note are kept.
    if (paragraph.isEmpty()) {
        lines.append(QString());
        return;
    }
    QTextLayout layout(paragraph, font);
    QTextOption option;
    // Breaks at word boundaries; a word wider than the whole width is broken anywhere.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Each line is cut straight from the paragraph, so blanks at a break stay at its end.
        lines.append(paragraph.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
}

}  // namespace

NoteWrapper::NoteWrapper() : font_(WrapFont()) {}

QFont NoteWrapper::WrapFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(kWrapFontPixels);
    font.setBold(true);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoFontMerging));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

QStringList NoteWrapper::Lines(const QString& note) const {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = note.size();
    // Runs to i == size so the text after the last break is wrapped too.
    for (qsizetype i = 0; i <= size; ++i) {
        const bool end = i == size;
        const QChar c = end ? QChar() : note.at(i);
        if (!end && c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
        WrapParagraph(note.mid(start, i - start), font_, width_, lines);
        // CR LF counts as one break: "a\r\nb" gives "a", "b", while "a\n\nb" gives "a", "", "b".
        if (!end && c == QLatin1Char('\r') && i + 1 < size && note.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // "a\n" yields "a" and "", reduced to "a"; an empty note yields one empty line, reduced to
    // none.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace print
