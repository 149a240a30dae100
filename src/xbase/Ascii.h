#pragma once
// Letters and their case in the engine's names and words: field and tag
// names, the names of the table's files, the words and names of expressions.
// Only A to Z and a to z are letters, and only they change case, whatever the
// process's C locale says (<cctype> follows it: a Latin-1 locale takes byte
// 0xE4 for a letter and raises it to 0xC4). So a name is accepted, matched
// and written alike under every locale, and bytes from 0x80 up are left as
// they are.

#include <cstddef>
#include <string>
#include <string_view>

namespace xbase {

constexpr bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = AsciiUpper(c);
    return upper;
}

// Whether two names are the same but for the case of their letters.
constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    }
    return true;
}

}  // namespace xbase
