#include "forms/DateTimeForms.h"

namespace forms {
namespace {

struct FormsState {
    bool initialised = false;
    FormatSettings user;
    FormatSettings fixed;
    int userActive = 0;  // UserFormatsActive objects alive
};

FormsState& State() {
    static FormsState state;
    return state;
}

FormsState& Initialised() {
    FormsState& s = State();
    if (!s.initialised) InitUserFormats(QLocale::system());
    return s;
}

// ---- Locale mapping -------------------------------------------------------

bool IsQuote(QChar c) {
    return c == u'\'' || c == u'"';
}

// A character that can serve as a date or time separator: visible and neither
// a letter, a digit nor a direction mark.
bool IsSeparatorChar(QChar c) {
    return !c.isLetterOrNumber() && !c.isSpace() && c.category() != QChar::Other_Format &&
           !IsQuote(c);
}

bool IsAsciiLetter(QChar c) {
    const char l = c.toLatin1();
    return (l >= 'a' && l <= 'z') || (l >= 'A' && l <= 'Z');
}

// Appends literal text so that the pattern language copies it unchanged:
// runs of letters go inside double quotes, a quote inside the other kind.
void AppendLiteral(QString& out, const QString& text) {
    bool inLetters = false;
    for (QChar c : text) {
        const bool letter = IsAsciiLetter(c);
        if (inLetters && !letter) out += u'"';
        if (!inLetters && letter) out += u'"';
        inLetters = letter;
        if (c == u'"') {
            out += QStringLiteral("'\"'");
        } else if (c == u'\'') {
            out += QStringLiteral("\"'\"");
        } else {
            out += c;
        }
    }
    if (inLetters) out += u'"';
}

struct QtPatternPiece {
    QChar letter;  // token letter, or null for literal text
    int count = 0;
    QString literal;
};

// Splits a Qt date/time format into letter runs and literal text. Quoted text
// is literal ('' is a quote character); `tokens` lists the letters Qt reads.
QList<QtPatternPiece> SplitQtPattern(const QString& format, const QString& tokens) {
    QList<QtPatternPiece> pieces;
    auto addLiteral = [&](QChar c) {
        if (pieces.isEmpty() || !pieces.back().letter.isNull()) pieces.append(QtPatternPiece{});
        pieces.back().literal += c;
    };
    const int n = format.size();
    int i = 0;
    while (i < n) {
        const QChar c = format[i];
        if (c == u'\'') {
            if (i + 1 < n && format[i + 1] == u'\'') {
                addLiteral(c);
                i += 2;
                continue;
            }
            ++i;
            while (i < n) {
                if (format[i] == u'\'') {
                    if (i + 1 < n && format[i + 1] == u'\'') {
                        addLiteral(u'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                addLiteral(format[i++]);
            }
            continue;
        }
        if (tokens.contains(c)) {
            int j = i;
            while (j < n && format[j] == c) ++j;
            pieces.append(QtPatternPiece{c, j - i, {}});
            i = j;
            continue;
        }
        addLiteral(c);
        ++i;
    }
    return pieces;
}

// Maps a Qt date format (d dd ddd dddd M MM MMM MMMM yy yyyy, quoted text)
// into the pattern language; the separator characters stay as written.
QString DatePatternFromQt(const QString& format) {
    QString out;
    for (const QtPatternPiece& piece : SplitQtPattern(format, "dMy")) {
        if (piece.letter.isNull()) {
            AppendLiteral(out, piece.literal);
        } else if (piece.letter == u'd') {
            out += QString(qMin(piece.count, 4), u'd');
        } else if (piece.letter == u'M') {
            out += QString(qMin(piece.count, 4), u'm');
        } else {
            out += piece.count <= 2 ? "yy" : "yyyy";
        }
    }
    return out;
}

// The first separator character after the first date field of a Qt format;
// null when there is none (only blanks or letters between the fields).
QChar DateSeparatorFromQt(const QString& format) {
    bool seenField = false;
    for (const QtPatternPiece& piece : SplitQtPattern(format, "dMy")) {
        if (!piece.letter.isNull()) {
            seenField = true;
            continue;
        }
        if (!seenField) continue;
        for (QChar c : piece.literal) {
            if (IsSeparatorChar(c)) return c;
        }
    }
    return QChar();
}

// A short date pattern of day, month and year numbers joined by `separator`,
// in the order the date parse reads for the first field of the Qt format.
// Month and day names become numbers; the digits of each field are kept.
QString NumericDatePattern(const QString& format, QChar separator) {
    QString day = "d";
    QString month = "m";
    QString year = "yyyy";
    QChar first;
    for (const QtPatternPiece& piece : SplitQtPattern(format, "dMy")) {
        if (piece.letter.isNull() || (piece.letter == u'd' && piece.count > 2)) continue;
        if (first.isNull()) first = piece.letter;
        if (piece.letter == u'd') {
            day = QString(piece.count, u'd');
        } else if (piece.letter == u'M') {
            month = QString(piece.count <= 2 ? piece.count : 1, u'm');
        } else {
            year = piece.count <= 2 ? "yy" : "yyyy";
        }
    }
    const QString sep(separator);
    if (first == u'd') return day + sep + month + sep + year;
    if (first == u'y') return year + sep + month + sep + day;
    return month + sep + day + sep + year;
}

// True when the dates the short date pattern renders read back as
// themselves. Day 28, month 12 and year 31 cannot be taken for one another,
// so a pattern whose fields the parse would read in another order fails as
// well as one with names, literal text or no separator between the numbers;
// 5 March 2005 adds one-digit fields.
bool ShortDatesReadBack(const FormatSettings& f) {
    for (const QDate& date : {QDate(2031, 12, 28), QDate(2005, 3, 5)}) {
        const QString text = FormatDateTimeText(QStringLiteral("ddddd"), date, f);
        if (ParseDateText(text, f, date) != date) return false;
    }
    return true;
}

// QLocale::system() takes its date and time forms from LC_ALL, LC_TIME or
// LANG but its name from other categories, so a locale without regional
// settings for dates and times (C, POSIX, or none set) is recognised by its
// forms being the C locale's.
bool HasRegionalDateForms(const QLocale& locale) {
    const QLocale c = QLocale::c();
    return locale.dateFormat(QLocale::ShortFormat) != c.dateFormat(QLocale::ShortFormat) ||
           locale.timeFormat(QLocale::ShortFormat) != c.timeFormat(QLocale::ShortFormat);
}

struct ClockStyle {
    QString hourToken = "h";
    bool twelveHour = false;
    QChar separator;
};

// Reads hour style and time separator from a Qt time format (h hh H HH m mm s
// ss AP ap, quoted text). Qt's lower-case h is a 12-hour clock only with an
// AM/PM marker; H is always 24-hour.
ClockStyle ClockStyleFromQt(const QString& format) {
    ClockStyle style;
    bool seenHour = false;
    bool lowerHour = false;
    bool marker = false;
    for (const QtPatternPiece& piece : SplitQtPattern(format, "hHmsaApPzt")) {
        if (piece.letter == u'h' || piece.letter == u'H') {
            if (!seenHour) {
                seenHour = true;
                lowerHour = piece.letter == u'h';
                style.hourToken = piece.count >= 2 ? "hh" : "h";
            }
        } else if (piece.letter == u'a' || piece.letter == u'A') {
            marker = true;
        } else if (piece.letter.isNull() && seenHour && style.separator.isNull()) {
            for (QChar c : piece.literal) {
                if (IsSeparatorChar(c)) {
                    style.separator = c;
                    break;
                }
            }
        }
    }
    style.twelveHour = lowerHour && marker;
    return style;
}

// ---- Parsing --------------------------------------------------------------

class TextScanner {
  public:
    explicit TextScanner(const QString& text) : text_(text) {}

    void SkipBlanks() {
        while (pos_ < text_.size() && text_[pos_] == u' ') ++pos_;
    }

    // A run of decimal digits that stops once the value reaches 1000, so the
    // value never exceeds 9999.
    bool Number(int& value) {
        SkipBlanks();
        const int start = pos_;
        value = 0;
        while (pos_ < text_.size() && value < 1000 && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
            value = value * 10 + (text_[pos_].unicode() - u'0');
            ++pos_;
        }
        return pos_ > start;
    }

    bool Char(QChar c) {
        SkipBlanks();
        if (c.isNull() || pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    // Compares the text here with `word`, ignoring case; empty never matches.
    bool Word(const QString& word) {
        if (word.isEmpty() || pos_ + word.size() > text_.size()) return false;
        if (QStringView(text_).mid(pos_, word.size()).compare(word, Qt::CaseInsensitive) != 0) {
            return false;
        }
        pos_ += word.size();
        return true;
    }

    bool AtEnd() {
        SkipBlanks();
        return pos_ == text_.size();
    }

  private:
    const QString& text_;
    int pos_ = 0;
};

enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

DateOrder DateOrderOf(const QString& pattern) {
    for (QChar c : pattern) {
        const QChar l = c.toLower();
        if (l == u'd') return DateOrder::DayMonthYear;
        if (l == u'y') return DateOrder::YearMonthDay;
        if (l == u'm') return DateOrder::MonthDayYear;
    }
    return DateOrder::MonthDayYear;
}

// ---- Formatting -----------------------------------------------------------

// Nested patterns (ddddd, dddddd, t, tt, c) render at most this deep, so a
// locale pattern that names itself cannot recurse for ever.
constexpr int kMaxNesting = 2;

QString Digits(int value, int width) {
    return QString::number(value).rightJustified(width, u'0');
}

char AsciiLower(QChar c) {
    const char l = c.toLatin1();
    return (l >= 'A' && l <= 'Z') ? char(l - 'A' + 'a') : l;
}

// An h token means a 12-hour clock when an unquoted 'a' comes before the next h.
bool TwelveHourAfter(const QString& pattern, int from) {
    QChar quote;
    for (int i = from; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        if (IsQuote(c)) {
            quote = c;
            continue;
        }
        const char l = AsciiLower(c);
        if (l == 'h') return false;
        if (l == 'a') return true;
    }
    return false;
}

void Render(QString& out, const QString& pattern, const FormatSettings& f, const QDate& date,
            const QTime& time, int depth) {
    const int n = pattern.size();
    char lastLetter = 0;
    int i = 0;
    while (i < n) {
        const QChar c = pattern[i];
        if (IsQuote(c)) {
            int end = pattern.indexOf(c, i + 1);
            if (end < 0) end = n;
            out += QStringView(pattern).mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const char l = AsciiLower(c);
        int count = 1;
        if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 'n' || l == 's' || l == 't') {
            while (i + count < n && AsciiLower(pattern[i + count]) == l) ++count;
        }
        const bool nest = depth < kMaxNesting;
        switch (l) {
            case 'y':
                out += count <= 2 ? Digits(date.year() % 100, 2) : Digits(date.year(), 4);
                break;
            case 'm':
                if (count <= 2 && lastLetter == 'h') {
                    out += Digits(time.minute(), count);
                } else if (count <= 2) {
                    out += Digits(date.month(), count);
                } else {
                    const QStringList& names = count == 3 ? f.ShortMonthNames : f.LongMonthNames;
                    out += names.value(date.month() - 1);
                }
                break;
            case 'd':
                if (count <= 2) {
                    out += Digits(date.day(), count);
                } else if (count <= 4) {
                    const QStringList& names = count == 3 ? f.ShortDayNames : f.LongDayNames;
                    out += names.value(date.dayOfWeek() - 1);
                } else if (nest) {
                    Render(out, count == 5 ? f.ShortDatePattern : f.LongDatePattern, f, date, time,
                           depth + 1);
                }
                break;
            case 'h': {
                int hour = time.hour();
                if (TwelveHourAfter(pattern, i + count)) {
                    hour %= 12;
                    if (hour == 0) hour = 12;
                }
                out += Digits(hour, qMin(count, 2));
                break;
            }
            case 'n':
                out += Digits(time.minute(), qMin(count, 2));
                break;
            case 's':
                out += Digits(time.second(), qMin(count, 2));
                break;
            case 't':
                if (nest) {
                    Render(out, count == 1 ? f.ShortTimePattern : f.LongTimePattern, f, date, time,
                           depth + 1);
                }
                break;
            case 'a': {
                const QStringView rest = QStringView(pattern).mid(i);
                const bool morning = time.hour() < 12;
                if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
                    out += morning ? rest.mid(0, 2) : rest.mid(3, 2);
                    count = 5;
                } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
                    out += morning ? rest.mid(0, 1) : rest.mid(2, 1);
                    count = 3;
                } else if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
                    out += morning ? f.AmText : f.PmText;
                    count = 4;
                } else {
                    out += c;
                }
                break;
            }
            case 'c':
                if (nest) {
                    Render(out, f.ShortDatePattern, f, date, time, depth + 1);
                    if (time != QTime(0, 0)) {
                        out += u' ';
                        Render(out, f.LongTimePattern, f, date, time, depth + 1);
                    }
                }
                break;
            case '/':
                out += f.DateSepChar;
                break;
            case ':':
                out += f.TimeSepChar;
                break;
            default:
                out += c;
                break;
        }
        if (l >= 'a' && l <= 'z') lastLetter = l;
        i += count;
    }
}

}  // namespace

FormatSettings FormatSettingsFromLocale(const QLocale& locale) {
    FormatSettings f;
    // Empty where the locale gives nothing; the fallbacks apply there.
    const bool regional = HasRegionalDateForms(locale);
    const QString shortDate = regional ? locale.dateFormat(QLocale::ShortFormat) : QString();
    const QString longDate = regional ? locale.dateFormat(QLocale::LongFormat) : QString();
    const QString amText = regional ? locale.amText() : QString();
    const QString pmText = regional ? locale.pmText() : QString();

    f.DateSepChar = DateSeparatorFromQt(shortDate);
    if (f.DateSepChar.isNull()) f.DateSepChar = u'/';
    f.ShortDatePattern = shortDate.isEmpty() ? QString("m/d/yy") : DatePatternFromQt(shortDate);
    f.LongDatePattern = longDate.isEmpty() ? QString("mmmm d, yyyy") : DatePatternFromQt(longDate);

    const ClockStyle clock = ClockStyleFromQt(locale.timeFormat(QLocale::ShortFormat));
    f.TimeSepChar = clock.separator.isNull() ? QChar(u':') : clock.separator;
    const QString marker = clock.twelveHour ? QString(" AMPM") : QString();
    f.ShortTimePattern = clock.hourToken + ":mm" + marker;
    f.LongTimePattern = clock.hourToken + ":mm:ss" + marker;

    f.AmText = amText.isEmpty() ? QString("am") : amText;
    f.PmText = pmText.isEmpty() ? QString("pm") : pmText;

    for (int month = 1; month <= 12; ++month) {
        f.ShortMonthNames << locale.monthName(month, QLocale::ShortFormat);
        f.LongMonthNames << locale.monthName(month, QLocale::LongFormat);
    }
    for (int day = 1; day <= 7; ++day) {
        f.ShortDayNames << locale.dayName(day, QLocale::ShortFormat);
        f.LongDayNames << locale.dayName(day, QLocale::LongFormat);
    }
    // What the editor shows in the user's short form must read back, and the
    // hint and message show this pattern: the locale's form where it does,
    // else its numbers in its order with its separator.
    if (!ShortDatesReadBack(f)) f.ShortDatePattern = NumericDatePattern(shortDate, f.DateSepChar);
    return f;
}

FormatSettings FixedFormatsFor(const FormatSettings& user) {
    FormatSettings f = user;
    f.ShortDatePattern = QStringLiteral("mm/dd/yyyy");
    f.DateSepChar = u'/';
    f.TimeSepChar = u':';
    f.AmText = QStringLiteral("AM");
    f.PmText = QStringLiteral("PM");
    return f;
}

void InitUserFormats(const QLocale& locale) {
    FormsState& s = State();
    s.user = FormatSettingsFromLocale(locale);
    s.fixed = FixedFormatsFor(s.user);
    s.initialised = true;
}

const FormatSettings& UserFormats() {
    return Initialised().user;
}

const FormatSettings& FixedFormats() {
    return Initialised().fixed;
}

const FormatSettings& ActiveFormats() {
    const FormsState& s = Initialised();
    return s.userActive > 0 ? s.user : s.fixed;
}

UserFormatsActive::UserFormatsActive() {
    ++Initialised().userActive;
}

UserFormatsActive::~UserFormatsActive() {
    --State().userActive;
}

std::optional<QDate> ParseDateText(const QString& text, const FormatSettings& f,
                                   const QDate& today) {
    TextScanner scan(text);
    int n1 = 0, n2 = 0, n3 = 0;
    if (!scan.Number(n1) || !scan.Char(f.DateSepChar) || !scan.Number(n2)) return std::nullopt;
    bool three = false;
    if (scan.Char(f.DateSepChar)) {
        // Either the separator before a third number or the one trailing one.
        if (scan.Number(n3)) {
            three = true;
            scan.Char(f.DateSepChar);
        }
    }
    if (!scan.AtEnd()) return std::nullopt;

    const DateOrder order = DateOrderOf(f.ShortDatePattern);
    int year = 0, month = 0, day = 0;
    if (three) {
        switch (order) {
            case DateOrder::MonthDayYear:
                month = n1, day = n2, year = n3;
                break;
            case DateOrder::DayMonthYear:
                day = n1, month = n2, year = n3;
                break;
            case DateOrder::YearMonthDay:
                year = n1, month = n2, day = n3;
                break;
        }
        if (year <= 99) year += today.year() / 100 * 100;
    } else {
        year = today.year();
        if (order == DateOrder::DayMonthYear) {
            day = n1, month = n2;
        } else {
            month = n1, day = n2;
        }
    }
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day)) return std::nullopt;
    return QDate(year, month, day);
}

std::optional<QTime> ParseTimeText(const QString& text, const FormatSettings& f) {
    TextScanner scan(text);
    int hour = 0, minute = 0, second = 0;
    if (!scan.Number(hour)) return std::nullopt;
    if (scan.Char(f.TimeSepChar)) {
        if (!scan.Number(minute)) return std::nullopt;
        if (scan.Char(f.TimeSepChar) && !scan.Number(second)) return std::nullopt;
    }
    scan.SkipBlanks();
    enum { None, Morning, Afternoon } marker = None;
    if (scan.Word(f.AmText) || scan.Word("AM")) {
        marker = Morning;
    } else if (scan.Word(f.PmText) || scan.Word("PM")) {
        marker = Afternoon;
    }
    if (marker != None) {
        if (hour < 1 || hour > 12) return std::nullopt;
        if (hour == 12) hour = 0;
        if (marker == Afternoon) hour += 12;
    }
    if (!scan.AtEnd()) return std::nullopt;
    if (hour >= 24 || minute >= 60 || second >= 60) return std::nullopt;
    return QTime(hour, minute, second);
}

bool IsValidDateText(const QString& text, const FormatSettings& formats, const QDate& today) {
    return ParseDateText(text, formats, today).has_value();
}

bool IsValidTimeText(const QString& text, const FormatSettings& formats) {
    return ParseTimeText(text, formats).has_value();
}

QString FormatDateTimeText(const QString& pattern, const DateTimeValue& value,
                           const FormatSettings& formats) {
    const QDate date = value.date.isValid() ? value.date : QDate(1899, 12, 30);
    const QTime time = value.time.isValid() ? value.time : QTime(0, 0);
    QString out;
    Render(out, pattern, formats, date, time, 0);
    return out;
}

QString InternalDateText(const QString& storedDate) {
    const QString s = storedDate.leftJustified(8, u' ', true);
    return s.mid(4, 2) + u'/' + s.mid(6, 2) + u'/' + s.mid(0, 4);
}

}  // namespace forms
