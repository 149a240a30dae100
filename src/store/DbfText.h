#pragma once
// Text as it lies in the task table: one byte per character in the Windows
// Western code page (1252), which is what the table's other readers expect.
// Memo texts keep CR LF line ends on disk and '\n' in the program.
//
// The code page holds 256 characters; a window checks what the user typed
// with UnstorableCharacters before it asks the store to write it, and the
// store refuses a post that would lose one. The To* functions write '?' for a
// character the code page cannot hold, so call them only on checked text.

#include <QString>
#include <string>
#include <string_view>

namespace store {

QString FromDbfText(std::string_view bytes);
std::string ToDbfText(const QString& text);

// The characters of `text` that the code page cannot hold, each once, in the
// order they first appear (a character outside the Basic Multilingual Plane,
// such as an emoji, counts as one); empty when all of `text` can be stored.
QString UnstorableCharacters(const QString& text);

QString FromDbfMemo(std::string_view bytes);
std::string ToDbfMemo(const QString& text);

}  // namespace store
