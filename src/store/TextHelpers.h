#pragma once
// Blank trimming and text splitting, as the filter and the report use them.
// Only the blank (code 32) counts as a blank: tabs and other control
// characters stay.

#include <QString>
#include <QStringList>

namespace store {

// Leading / trailing / both blanks removed; a text of blanks gives "".
QString TrimLeftBlanks(const QString& text);
QString TrimRightBlanks(const QString& text);
QString TrimBlanks(const QString& text);

// Appends to `pieces` the parts of `text` between occurrences of `separator`,
// in order, untrimmed: "a,b" -> a, b; "a," -> a, ""; "" -> "". An empty
// separator yields the whole text as one piece.
void SplitText(const QString& text, const QString& separator, QStringList& pieces);

}  // namespace store
