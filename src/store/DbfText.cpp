#include "store/DbfText.h"

#include <QList>
#include <array>

namespace store {

namespace {

// Code points of bytes 0x80..0x9F in code page 1252; 0 marks the five bytes
// the code page leaves undefined (they are read as the C1 control of the same
// value, like Latin-1, so nothing is lost on a round trip).
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The byte that holds `c`, or -1 when the code page has none.
int EncodeChar(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        const char16_t mapped = kHighControls[i] ? kHighControls[i] : char16_t(0x80 + i);
        if (mapped == c) return static_cast<int>(0x80 + i);
    }
    return -1;
}

}  // namespace

QString FromDbfText(std::string_view bytes) {
    QString text;
    text.resize(static_cast<qsizetype>(bytes.size()));
    QChar* out = text.data();
    for (unsigned char b : bytes) {
        char16_t c = b;
        if (b >= 0x80 && b < 0xA0 && kHighControls[b - 0x80]) c = kHighControls[b - 0x80];
        *out++ = QChar(c);
    }
    return text;
}

std::string ToDbfText(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const char32_t c : text.toUcs4()) {
        const int byte = EncodeChar(c);
        bytes.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    }
    return bytes;
}

QString UnstorableCharacters(const QString& text) {
    QList<char32_t> found;
    for (const char32_t c : text.toUcs4()) {
        if (EncodeChar(c) < 0 && !found.contains(c)) found.push_back(c);
    }
    return QString::fromUcs4(found.constData(), found.size());
}

QString FromDbfMemo(std::string_view bytes) {
    QString text = FromDbfText(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

std::string ToDbfMemo(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return ToDbfText(lines);
}

}  // namespace store
