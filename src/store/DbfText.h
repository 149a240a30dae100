#pragma once
// Text as it lies in the task table: one byte per character in the Windows
// Western code page (1252), which is what the table's other readers expect.
// Characters that code page cannot hold are written as '?'. Memo texts keep
// CR LF line ends on disk and '\n' in the program.

#include <QString>
#include <string>
#include <string_view>

QString FromDbfText(std::string_view bytes);
std::string ToDbfText(const QString& text);

QString FromDbfMemo(std::string_view bytes);
std::string ToDbfMemo(const QString& text);
