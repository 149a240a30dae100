#include "cli/ICalendar.h"

#include <libical/ical.h>

#include <QCryptographicHash>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>
#include <memory>

#include "store/ProgramVersion.h"
#include "store/StoredDateTime.h"
#include "store/TaskLayout.h"
#include "store/TextHelpers.h"

namespace cli {

namespace {

// Properties of ours.
const char* const kTimeProperty = "X-ERRANDOR-TIME";  // "hh:mm" where DUE cannot carry it
// Written as kDateForm, which QDate::fromString reads back with the same form.
const char* const kDateProperty = "X-ERRANDOR-DATE";  // "yyyymmdd" where DUE cannot carry it
// Written only when the stored key words differ from their CATEGORIES form, so that their exact
// spacing comes back on import.
const char* const kKeysProperty = "X-ERRANDOR-KEYS";  // the key words as stored
// libical writes no date after this year.
constexpr int kLastYearOfDue = 3000;
// Appended to every UID after the hexadecimal hash.
const char* const kUidDomain = "@errandor";
// Qt date and time forms, used for both writing and reading the X-ERRANDOR properties.
const char* const kTimeForm = "HH:mm";
const char* const kDateForm = "yyyyMMdd";
// What heads the note when the key words did not fit their field.
const char* const kKeyWordsHead = "Key words: ";

// Messages about a file that is not iCalendar; each follows "line N: ".
const char* const kEmptyFile = "the file is empty; an iCalendar file begins with BEGIN:VCALENDAR";
// Used when the first content line is not BEGIN:VCALENDAR or cannot be split into name and value.
const char* const kNotCalendar =
    "this is not an iCalendar file: it does not begin with BEGIN:VCALENDAR";
// Every line is decoded on its own, so the first bad line is the one named.
const char* const kNotUtf8 = "this line is not UTF-8 text, as an iCalendar file must be";
const char* const kNulByte = "this line holds a NUL byte";
// %1 is the line cut to 40 characters by Shortened.
const char* const kNotALine = "this is not an iCalendar line (NAME:value): %1";
const char* const kNothingToContinue = "a folded line continues nothing";
// Used for any BEGIN of another component, or any property, that appears while no VCALENDAR is
// open.
const char* const kOutside = "%1 stands outside BEGIN:VCALENDAR and END:VCALENDAR";
const char* const kEndWithoutBegin = "END:%1 has no BEGIN:%1 before it";
const char* const kWrongEnd = "END:%1 where END:%2 was expected (BEGIN:%2 is on line %3)";
const char* const kNoEnd = "the file ends before END:%1 (BEGIN:%1 is on line %2)";
// %1 is the property libical names in its X-LIC-ERROR message, and %2 the part of the message
// after its last ": ".
const char* const kUnreadable = "the value of %1 cannot be read: %2";
const char* const kUnreadableTodo = "a to-do that cannot be read: %1";
const char* const kOutOfRange = "%1 lies outside the years 1 to 9999";
// Reached only when LineReader accepted the text but libical returned no component.
const char* const kLibicalFailed = "the file cannot be read as iCalendar";

// Frees a component together with the components and properties it holds, so only the root of a
// parse or write is ever owned.
struct ComponentFree {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// libical returns null for a missing value; that case becomes an empty string instead of a crash
// in fromUtf8.
QString FromUtf8(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// libical reports a fault through icalerrno; it must not end the program.
void PrepareLibical() {
    // Set on every call, because the setting is global to libical and not per document.
    icalerror_set_errors_are_fatal(0);
}

// ---- key words ---------------------------------------------------------

// The words between the commas, blanks trimmed, empty ones dropped.
QStringList KeyWords(const QString& keys) {
    // For example, " home, ,shop ," becomes ["home", "shop"].
    QStringList pieces, words;
    store::SplitText(keys, QStringLiteral(","), pieces);
    for (const QString& piece : pieces) {
        const QString word = store::TrimBlanks(piece);
        if (!word.isEmpty()) words << word;
    }
    return words;
}

// As many whole key words as fit the field; the first cut when none does.
QString KeysThatFit(const QStringList& words, const QString& keys) {
    // Words are joined with a bare comma and stop at the first word that would pass
    // store::kKeysWidth, so later, shorter words are not tried. When even the first word is too
    // long, the raw text is cut at the width, which can split a word in two.
    QString fitting;
    for (const QString& word : words) {
        const QString longer = fitting.isEmpty() ? word : fitting + u',' + word;
        if (longer.size() > store::kKeysWidth) break;
        fitting = longer;
    }
    if (fitting.isEmpty()) fitting = store::TrimRightBlanks(keys.left(store::kKeysWidth));
    return fitting;
}

// ---- writing -------------------------------------------------------------

void AddText(icalcomponent* todo, icalproperty* (*make)(const char*), const QString& text) {
    // Empty text adds no property, so a field left empty on export reads back as empty and not as
    // an empty property.
    if (!text.isEmpty()) icalcomponent_add_property(todo, make(text.toUtf8().constData()));
}

// libical carries the value as an X property; set_x_name gives it its full X-ERRANDOR name.
void AddOwn(icalcomponent* todo, const char* name, const QString& value) {
    icalproperty* property = icalproperty_new_x(value.toUtf8().constData());
    icalproperty_set_x_name(property, name);
    icalcomponent_add_property(todo, property);
}

icaltimetype DueTime(const QDate& date, const std::optional<QTime>& time) {
    // The fields are filled into a null time, which has no zone, so a timed DUE is written as a
    // floating local time. Without a time, is_date makes DUE a DATE value, and the hour and minute
    // stay zero.
    icaltimetype due = icaltime_null_time();
    due.year = date.year();
    due.month = date.month();
    due.day = date.day();
    if (time) {
        due.hour = time->hour();
        due.minute = time->minute();
    } else {
        due.is_date = 1;
    }
    return due;
}

icalcomponent* NewTodo(const store::Task& task, int occurrence, const icaltimetype& stamp) {
    // The caller owns the returned component until it is added to a calendar.
    icalcomponent* todo = icalcomponent_new(ICAL_VTODO_COMPONENT);
    icalcomponent_add_property(
        todo, icalproperty_new_uid(TaskUid(task, occurrence).toUtf8().constData()));
    icalcomponent_add_property(todo, icalproperty_new_dtstamp(stamp));
    AddText(todo, icalproperty_new_summary, task.descript);
    AddText(todo, icalproperty_new_description, task.note);
    const QString categories = KeyWords(task.keys).join(u',');
    AddText(todo, icalproperty_new_categories, categories);
    // The stored key words are also kept verbatim when the CATEGORIES form changed them. For
    // example, "home, shop" becomes CATEGORIES "home,shop" plus X-ERRANDOR-KEYS "home, shop".
    if (task.keys != categories) AddOwn(todo, kKeysProperty, task.keys);
    const std::optional<QDate> date = store::StoredDateValue(task.date);
    const std::optional<QTime> time = store::StoredTimeValue(task.time);
    // When the date is missing or past kLastYearOfDue, there is no DUE. A year-4000 task gets
    // X-ERRANDOR-DATE and, if it has one, X-ERRANDOR-TIME; a time without a date gets
    // X-ERRANDOR-TIME alone.
    if (date && date->year() <= kLastYearOfDue) {
        icalcomponent_add_property(todo, icalproperty_new_due(DueTime(*date, time)));
    } else {
        if (date) AddOwn(todo, kDateProperty, date->toString(QString::fromLatin1(kDateForm)));
        if (time) AddOwn(todo, kTimeProperty, time->toString(QString::fromLatin1(kTimeForm)));
    }
    icalcomponent_add_property(
        todo, icalproperty_new_status(task.done ? ICAL_STATUS_COMPLETED : ICAL_STATUS_NEEDSACTION));
    return todo;
}

// ---- the lines of a file ---------------------------------------------------

struct PropertyLine {
    QByteArray name;  // upper case
    // The physical line where the property begins, counted from 1; for a folded property this is
    // its first line.
    int line = 0;
    // Kept escaped and untrimmed, so that WithItsBlanks can recover blanks that libical drops.
    QByteArray value;  // as the file has it (escaped), folded lines joined
};

// A VTODO of a VCALENDAR as the lines of the file show it.
struct TodoLines {
    // The line of the VTODO's BEGIN, used when a fault cannot be placed on a property.
    int begin = 0;
    std::vector<PropertyLine> properties;  // its own, not those of its alarms
};

struct CalendarLines {
    // Zero means the text passed; otherwise it is the 1-based line of the first fault.
    int errorLine = 0;
    QString error;
    // One entry per VTODO nested directly in a VCALENDAR, so index n matches the nth such VTODO
    // libical yields, as long as both count the same to-dos.
    std::vector<TodoLines> todos;  // in file order
};

// The characters of a property name, as the iCalendar content-line grammar allows them.
bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The line as a message shows it: at most 40 characters, then "...".
QString Shortened(const QByteArray& line) {
    constexpr int kShown = 40;
    const QString text = QString::fromUtf8(line);
    return text.size() <= kShown ? text : text.left(kShown) + QStringLiteral("...");
}

// Reads the file line by line: each physical line UTF-8 without NUL; folded
// lines joined; every content line a NAME, parameters and ':' and a value;
// BEGIN and END paired, everything inside VCALENDARs. Notes where each VTODO
// of a VCALENDAR and each of its properties stand.
class LineReader {
  public:
    // Splitting at '\n' and then dropping one '\r' accepts both CRLF and LF line ends. A content
    // line is held back until the next unfolded line begins, so Take always sees the whole
    // unfolded line with the number of its first physical line.
    CalendarLines Read(const QByteArray& bytes) {
        const QList<QByteArray> physical = bytes.split('\n');
        QByteArray content;
        int contentLine = 0;
        int last = 0;
        for (int i = 0; i < physical.size() && !result_.errorLine; ++i) {
            QByteArray line = physical[i];
            if (line.endsWith('\r')) line.chop(1);
            const int number = i + 1;
            // "A\nB\n" splits into three pieces, and the empty third piece is not a line. An empty
            // piece anywhere else is a blank line and goes on to Take.
            if (line.isEmpty() && i + 1 == physical.size()) break;  // after the last line end
            // The last line seen; a missing END is reported there.
            last = number;
            if (line.contains('\0')) return Fail(number, QString::fromUtf8(kNulByte));
            // A new decoder for each line, so an invalid byte sequence is blamed on its own line
            // and not on a later one.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = utf8(line);
            if (utf8.hasError()) return Fail(number, QString::fromUtf8(kNotUtf8));
            // Only the single leading blank or tab is removed when lines are joined; any further
            // blanks stay in the value.
            if (line.startsWith(' ') || line.startsWith('\t')) {
                if (!contentLine) return Fail(number, QString::fromUtf8(kNothingToContinue));
                content += line.mid(1);
                continue;
            }
            if (contentLine) Take(content, contentLine);
            content = line;
            contentLine = number;
        }
        // Takes the content line still held back when the loop ends.
        if (!result_.errorLine && contentLine) Take(content, contentLine);
        if (result_.errorLine) return result_;
        // No fault and nothing started means the text held only blank lines, or nothing at all.
        if (!started_) return Fail(1, QString::fromUtf8(kEmptyFile));
        // Only the innermost unclosed component is named, with the line of its BEGIN.
        if (!open_.empty()) {
            return Fail(last, QString::fromUtf8(kNoEnd)
                                  .arg(QString::fromUtf8(open_.back().name))
                                  .arg(open_.back().line));
        }
        return result_;
    }

  private:
    // Only the first fault is kept, so a later call cannot overwrite a more precise earlier
    // message; result_ is returned as it stands.
    CalendarLines Fail(int line, const QString& error) {
        if (!result_.errorLine) {
            result_.errorLine = line;
            result_.error = error;
        }
        return result_;
    }

    void Take(const QByteArray& content, int number) {
        // Take returns at once once a fault has been recorded, so no line after the fault changes
        // the result.
        if (result_.errorLine || content.isEmpty()) return;  // blank lines are let pass
        qsizetype at = 0;
        while (at < content.size() && IsNameCharacter(content[at])) ++at;
        // The value begins at the first ':' outside a quoted parameter value.
        qsizetype colon = -1;
        // The name must be followed by ':' or by ';' and parameters. A quoted parameter value may
        // hold ':', so in X;P="a:b":v the value starts at the colon after the closing quote.
        if (at > 0 && at < content.size() && (content[at] == ':' || content[at] == ';')) {
            bool quoted = false;
            for (qsizetype i = at; i < content.size() && colon < 0; ++i) {
                if (content[i] == '"') quoted = !quoted;
                if (content[i] == ':' && !quoted) colon = i;
            }
        }
        if (colon < 0) {
            // Before BEGIN:VCALENDAR, a line that is not a content line is reported as "not an
            // iCalendar file"; the second Fail then changes nothing.
            if (!started_) Fail(number, QString::fromUtf8(kNotCalendar));
            Fail(number, QString::fromUtf8(kNotALine).arg(Shortened(content)));
            return;
        }
        const QByteArray name = content.left(at).toUpper();
        // Upper-cased and trimmed only to compare with component names; stored properties keep
        // their original value.
        const QByteArray value = content.mid(colon + 1).trimmed().toUpper();
        if (!started_ && !(name == "BEGIN" && value == "VCALENDAR")) {
            Fail(number, QString::fromUtf8(kNotCalendar));
            return;
        }
        started_ = true;
        // open_ is a stack of the components whose BEGIN has been seen and whose END has not.
        if (name == "BEGIN") {
            if (open_.empty() && value != "VCALENDAR") {
                Fail(number, QString::fromUtf8(kOutside).arg(Shortened(content)));
                return;
            }
            open_.push_back({value, number});
            // Depth 2 is a component directly inside a VCALENDAR, so only those VTODOs are
            // recorded. A VALARM within a VTODO is at depth 3 and its lines are not recorded.
            if (open_.size() == 2 && value == "VTODO") result_.todos.push_back({number, {}});
        } else if (name == "END") {
            if (open_.empty()) {
                Fail(number, QString::fromUtf8(kEndWithoutBegin).arg(QString::fromUtf8(value)));
            } else if (open_.back().name != value) {
                Fail(number,
                     QString::fromUtf8(kWrongEnd)
                         .arg(QString::fromUtf8(value), QString::fromUtf8(open_.back().name))
                         .arg(open_.back().line));
            } else {
                open_.pop_back();
            }
        } else if (open_.empty()) {
            Fail(number, QString::fromUtf8(kOutside).arg(Shortened(content)));
        } else if (open_.size() == 2 && open_.back().name == "VTODO") {
            // The raw value after the colon, escapes and blanks included.
            result_.todos.back().properties.push_back({name, number, content.mid(colon + 1)});
        }
    }

    struct Open {
        QByteArray name;
        int line = 0;
    };
    CalendarLines result_;
    std::vector<Open> open_;
    bool started_ = false;
};

// ---- reading -------------------------------------------------------------

// The line of the property a libical message names ("... in DUE property"),
// else the to-do's first line.
int LineOfFault(const TodoLines* lines, const QString& message, QString* property) {
    if (!lines) return 1;
    for (const PropertyLine& p : lines->properties) {
        if (message.contains(QString::fromUtf8(p.name) + QStringLiteral(" property"))) {
            *property = QString::fromUtf8(p.name);
            return p.line;
        }
    }
    return lines->begin;
}

// The line of the first property called `name`, else the VTODO's BEGIN line, else 1 when no lines
// were paired.
int LineOf(const TodoLines* lines, const char* name) {
    if (!lines) return 1;
    for (const PropertyLine& p : lines->properties) {
        if (p.name == name) return p.line;
    }
    return lines->begin;
}

// A TEXT value with its escapes undone: "\\" "\;" "\," and "\n" or "\N".
QString UnescapedText(const QByteArray& value) {
    // Any other escaped character stands for itself, and a lone backslash at the end is kept. For
    // example, a\,b\nc becomes "a,b", a line break, then "c".
    QByteArray text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            c = value[++i];
            if (c == 'n' || c == 'N') c = '\n';
        }
        text += c;
    }
    return QString::fromUtf8(text);
}

// libical drops the blanks at either end of a value: a note padded with a
// blank, a description indented, come back from our own export as they were
// only when they are read from the line itself. The first `name` of the
// to-do, when it is what libical read but for those blanks.
QString WithItsBlanks(const TodoLines* lines, const char* name, const QString& read) {
    // Only the first property with this name is compared. If the line's text differs from
    // libical's value by more than blanks, libical's value is kept. For example, " Note " read as
    // "Note" comes back as " Note ".
    if (!lines) return read;
    for (const PropertyLine& p : lines->properties) {
        if (p.name != name) continue;
        const QString exact = UnescapedText(p.value);
        return exact.trimmed() == read.trimmed() ? exact : read;
    }
    return read;
}

// One line of text: line breaks become blanks.
QString OneLine(QString text) {
    // CRLF is replaced first, so it becomes one blank and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// Line breaks as the store keeps them in a task: '\n'.
QString StoreLines(QString text) {
    // CRLF and a lone CR both become '\n', the only line break the note then holds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Holds references to the local zone and to the CalendarRead it fills, so both must outlive it.
// One reader serves every VTODO of a file, and lines_ is set anew for each one.
class TodoReader {
  public:
    // Neither reference is copied; read_ collects each task and any fault.
    TodoReader(const QTimeZone& local, CalendarRead& read) : local_(local), read_(read) {}

    // False, with the fault in `read_`, for a to-do that cannot be read.
    bool Read(icalcomponent* todo, const TodoLines* lines) {
        lines_ = lines;
        CalendarTask result;
        result.line = lines ? lines->begin : 1;
        // A value libical could not read stops the whole import before the task is built.
        if (!CheckValues(todo)) return false;

        QString note;
        QStringList categories;
        QString ownKeys;
        bool haveOwnKeys = false;
        bool done = false;
        bool hasDue = false, hasStart = false, repeats = false;
        QString ownDate, ownTime;
        QStringList others;
        for (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(todo, ICAL_ANY_PROPERTY)) {
            switch (icalproperty_isa(p)) {
                case ICAL_SUMMARY_PROPERTY:
                    // Only the first SUMMARY is used; any later one is ignored.
                    if (result.summary.isEmpty()) {
                        result.summary =
                            WithItsBlanks(lines, "SUMMARY", FromUtf8(icalproperty_get_summary(p)));
                    }
                    break;
                case ICAL_DESCRIPTION_PROPERTY:
                    // One is allowed; more are kept, one after the other.
                    if (note.isEmpty()) {
                        note = WithItsBlanks(lines, "DESCRIPTION",
                                             FromUtf8(icalproperty_get_description(p)));
                    } else {
                        // Later descriptions are added after a blank line without WithItsBlanks,
                        // so their blanks at either end are lost.
                        note += QStringLiteral("\n\n") + FromUtf8(icalproperty_get_description(p));
                    }
                    break;
                case ICAL_CATEGORIES_PROPERTY:
                    // The words of every CATEGORIES property are gathered into one list.
                    categories << KeyWords(FromUtf8(icalproperty_get_categories(p)));
                    break;
                case ICAL_STATUS_PROPERTY:
                    // Done if any STATUS is COMPLETED or any COMPLETED property is present;
                    // nothing else clears it again.
                    done = done || icalproperty_get_status(p) == ICAL_STATUS_COMPLETED;
                    break;
                case ICAL_COMPLETED_PROPERTY:
                    done = true;
                    break;
                case ICAL_DUE_PROPERTY:
                    hasDue = true;
                    break;
                case ICAL_DTSTART_PROPERTY:
                    hasStart = true;
                    break;
                case ICAL_RRULE_PROPERTY:
                case ICAL_RDATE_PROPERTY:
                    repeats = true;
                    break;
                // What makes a repeat, and what only keeps track of the to-do.
                case ICAL_EXRULE_PROPERTY:
                case ICAL_EXDATE_PROPERTY:
                case ICAL_UID_PROPERTY:
                case ICAL_DTSTAMP_PROPERTY:
                case ICAL_CREATED_PROPERTY:
                case ICAL_LASTMODIFIED_PROPERTY:
                case ICAL_SEQUENCE_PROPERTY:
                    break;
                case ICAL_X_PROPERTY: {
                    // Other programs' own properties are theirs to read.
                    const QByteArray name = QByteArray(icalproperty_get_x_name(p)).toUpper();
                    if (name == kDateProperty) ownDate = FromUtf8(icalproperty_get_x(p));
                    if (name == kTimeProperty) ownTime = FromUtf8(icalproperty_get_x(p));
                    if (name == kKeysProperty) {
                        ownKeys =
                            WithItsBlanks(lines, kKeysProperty, FromUtf8(icalproperty_get_x(p)));
                        haveOwnKeys = true;
                    }
                    break;
                }
                default:
                    // Any property not handled above is named in the report as left out, for
                    // example PRIORITY.
                    others << QString::fromUtf8(icalproperty_get_property_name(p));
                    break;
            }
        }
        // DUE wins over DTSTART, so a DTSTART beside a DUE is dropped and reported.
        if (hasDue && hasStart) others << QStringLiteral("DTSTART");

        store::Task& task = result.task;
        // The date comes from DUE, else from DTSTART, else from the X-ERRANDOR properties. Those
        // are therefore read only when neither standard property is present, as on this program's
        // export. A value that does not parse leaves the field empty.
        if (hasDue || hasStart) {
            if (!ReadWhen(todo, hasDue, &task, &result.unknownZone)) return false;
        } else {
            const QDate date = QDate::fromString(ownDate, QString::fromLatin1(kDateForm));
            if (date.isValid()) task.date = store::StoredDateText(date);
            const QTime time = QTime::fromString(ownTime, QString::fromLatin1(kTimeForm));
            if (time.isValid()) task.time = store::StoredTimeText(time);
        }
        task.done = done;

        // The summary is put on one line and trailing blanks are trimmed. If it is longer than
        // store::kDescriptWidth, it is cut there and the whole text goes to the head of the note.
        const QString description = store::TrimRightBlanks(OneLine(result.summary));
        task.descript = description;
        if (description.size() > store::kDescriptWidth) {
            task.descript = store::TrimRightBlanks(description.left(store::kDescriptWidth));
            result.longDescription = true;
        }
        QString keys = categories.join(u',');
        // The X-ERRANDOR-KEYS text is used only when it holds the same words as CATEGORIES, so the
        // stored spacing comes back, but CATEGORIES edited by another program take precedence.
        if (haveOwnKeys && KeyWords(ownKeys) == categories) keys = store::TrimRightBlanks(ownKeys);
        task.keys = keys;
        if (keys.size() > store::kKeysWidth) {
            task.keys = KeysThatFit(categories, keys);
            result.longKeys = true;
        }
        // The head of the note is the whole description, then "Key words: " followed by all of
        // them, then a blank line and the file's note. For example, a long summary S and a note N
        // give "S\n\nN".
        QStringList head;
        if (result.longDescription) head << description;
        if (result.longKeys) head << QString::fromUtf8(kKeyWordsHead) + keys;
        note = StoreLines(note);
        if (!head.isEmpty()) {
            note = head.join(u'\n') + (note.isEmpty() ? QString() : QStringLiteral("\n\n") + note);
        }
        task.note = note;

        result.repeats = repeats;
        // Only the presence of a VALARM is noted; the alarms themselves are not stored.
        result.alarms = icalcomponent_get_first_component(todo, ICAL_VALARM_COMPONENT) != nullptr;
        // Several properties with the same name count once, so each task adds at most one to a
        // property's count in the report.
        others.removeDuplicates();
        result.otherProperties = others;
        read_.tasks.push_back(result);
        return true;
    }

  private:
    // Unlike LineReader's Fail, this overwrites any earlier fault; it is reached once per read,
    // because the reading stops there.
    bool Fail(int line, const QString& error) {
        read_.errorLine = line;
        read_.error = error;
        return false;
    }

    // A value libical could not read is a fault of the file, not something
    // to leave out without a word.
    bool CheckValues(icalcomponent* todo) {
        // libical puts an X-LIC-ERROR property on a component whose value it could not parse. Only
        // the first one is reported.
        icalproperty* fault = icalcomponent_get_first_property(todo, ICAL_XLICERROR_PROPERTY);
        if (!fault) return true;
        const QString message = FromUtf8(icalproperty_get_xlicerror(fault));
        QString property;
        const int line = LineOfFault(lines_, message, &property);
        if (property.isEmpty()) return Fail(line, QString::fromUtf8(kUnreadableTodo).arg(message));
        // The value is taken from after the last ": " of libical's message; without one, the whole
        // message is shown.
        const qsizetype colon = message.lastIndexOf(QStringLiteral(": "));
        const QString value = colon < 0 ? message : message.mid(colon + 2);
        return Fail(line, QString::fromUtf8(kUnreadable).arg(property, value));
    }

    // The date and time of DUE (or DTSTART), on the local wall clock.
    bool ReadWhen(icalcomponent* todo, bool due, store::Task* task, QString* unknownZone) {
        // The same name is used to place a range fault on its line.
        const char* name = due ? "DUE" : "DTSTART";
        const icaltimetype when =
            due ? icalcomponent_get_due(todo) : icalcomponent_get_dtstart(todo);
        // QDate is invalid for a day or month out of range, so a value like day 31 of a 30-day
        // month is refused here.
        const QDate date(when.year, when.month, when.day);
        if (!date.isValid() || date.year() < 1 || date.year() > 9999) {
            return Fail(LineOf(lines_, name),
                        QString::fromUtf8(kOutOfRange).arg(QLatin1String(name)));
        }
        // A DATE value has no time, so only the date is stored and the time stays empty.
        if (when.is_date) {
            task->date = store::StoredDateText(date);
            return true;
        }
        QDateTime wall(date, QTime(when.hour, when.minute, when.second));
        // A UTC time, or one whose zone libical resolved, becomes an instant converted to the
        // local zone. A floating time with no TZID is kept as written.
        if (icaltime_is_utc(when) || when.zone) {
            const qint64 seconds =
                qint64(icaltime_as_timet_with_zone(when, icaltime_get_timezone(when)));
            wall = QDateTime::fromSecsSinceEpoch(seconds, local_);
        } else if (const QString zoneId = ZoneId(todo, due); !zoneId.isEmpty()) {
            QTimeZone zone(zoneId.toUtf8());
            // A zone named as Windows names it ("W. Europe Standard Time").
            const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(zoneId.toUtf8());
            if (!zone.isValid() && !iana.isEmpty()) zone = QTimeZone(iana);
            if (zone.isValid()) {
                wall = QDateTime(date, wall.time(), zone).toTimeZone(local_);
            } else {
                *unknownZone = zoneId;  // the time is taken as written
            }
        }
        // Converting between zones can cross the year limits; 9999-12-31 23:30 UTC in a zone ahead
        // of UTC would fall in year 10000.
        if (wall.date().year() < 1 || wall.date().year() > 9999) {
            return Fail(LineOf(lines_, name),
                        QString::fromUtf8(kOutOfRange).arg(QLatin1String(name)));
        }
        task->date = store::StoredDateText(wall.date());
        task->time = store::StoredTimeText(wall.time());
        return true;
    }

    // The TZID of DUE (or DTSTART) that libical did not find.
    static QString ZoneId(icalcomponent* todo, bool due) {
        // Looks at the first DUE or DTSTART property only, the same one whose time was read.
        icalproperty* when =
            icalcomponent_get_first_property(todo, due ? ICAL_DUE_PROPERTY : ICAL_DTSTART_PROPERTY);
        icalparameter* tzid =
            when ? icalproperty_get_first_parameter(when, ICAL_TZID_PARAMETER) : nullptr;
        return tzid ? FromUtf8(icalparameter_get_tzid(tzid)) : QString();
    }

    // A reference; the zone passed to ReadCalendar must outlive the reader.
    const QTimeZone& local_;
    CalendarRead& read_;
    const TodoLines* lines_ = nullptr;
};

}  // namespace

// The UID depends only on the six stored fields, so equal tasks hash alike. Occurrence 1 has no
// suffix, and both export numbering and import matching use it as the key.
QString TaskUid(const store::Task& task, int occurrence) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QChar separator(0x1f);
    // The fields are joined with a separator character, so that moving text from one field to the
    // next changes the hashed text, as long as no field holds that character; done is hashed as
    // "T" or "F".
    hash.addData(QStringList{task.date, task.time, task.descript, task.note,
                             task.done ? QStringLiteral("T") : QStringLiteral("F"), task.keys}
                     .join(separator)
                     .toUtf8());
    // The 20-byte SHA-1 result as 40 lowercase hexadecimal digits.
    QString uid = QString::fromLatin1(hash.result().toHex());
    if (occurrence > 1) uid += u'-' + QString::number(occurrence);
    return uid + QString::fromLatin1(kUidDomain);
}

// Returns the calendar as UTF-8 text. The PRODID carries the program's version, and every VTODO
// gets the same DTSTAMP.
QByteArray WriteCalendar(const std::vector<store::Task>& tasks, const QDateTime& stamp) {
    PrepareLibical();
    Component calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    const QByteArray product =
        QByteArrayLiteral("-//Errandor//Errandor ") + store::kProgramVersion + "//EN";
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(product.constData()));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    // The stamp becomes a UTC time, so DTSTAMP is written with Z as iCalendar asks.
    const icaltimetype stamped = icaltime_from_timet_with_zone(time_t(stamp.toSecsSinceEpoch()), 0,
                                                               icaltimezone_get_utc_timezone());
    QHash<QString, int> seen;  // UID of the first of equal tasks -> how many so far
    for (const store::Task& task : tasks) {
        // Counts equal tasks as they come, so three equal tasks get the UIDs h, h-2 and h-3, and
        // every UID in the file is unique.
        const int occurrence = ++seen[TaskUid(task, 1)];
        icalcomponent_add_component(calendar.get(), NewTodo(task, occurrence, stamped));
    }
    // The _r form returns a buffer that the caller must free; it is copied into the QByteArray
    // before being freed.
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    const QByteArray bytes(text);
    icalmemory_free_buffer(text);
    return bytes;
}

// Returns at the first fault, with errorLine set. Tasks read before a failing VTODO stay in
// `tasks`, but errorLine still marks the read as failed.
CalendarRead ReadCalendar(const QByteArray& file, const QTimeZone& local) {
    PrepareLibical();
    CalendarRead read;
    QByteArray bytes = file;
    // Removed before both passes, so that the first line can read BEGIN:VCALENDAR.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);  // a byte order mark
    const CalendarLines lines = LineReader().Read(bytes);
    if (lines.errorLine) {
        read.errorLine = lines.errorLine;
        read.error = lines.error;
        return read;
    }
    // LineReader has already refused NUL bytes, so constData passes the whole text to the parser.
    Component root(icalparser_parse_string(bytes.constData()));
    if (!root) {
        // The fault has no better place than the first line.
        read.errorLine = 1;
        read.error = QString::fromUtf8(kLibicalFailed);
        return read;
    }
    std::vector<icalcomponent*> calendars;
    // libical returns a single VCALENDAR as the root and wraps several in a root of another kind,
    // so both shapes are walked.
    if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
        calendars.push_back(root.get());
    } else {
        for (icalcomponent* c =
                 icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
             c; c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT)) {
            calendars.push_back(c);
        }
    }
    TodoReader reader(local, read);
    size_t todo = 0;
    for (icalcomponent* calendar : calendars) {
        for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(c);
            if (kind == ICAL_VTODO_COMPONENT) {
                const TodoLines* at = todo < lines.todos.size() ? &lines.todos[todo] : nullptr;
                ++todo;
                // The first unreadable to-do ends the whole read, so later to-dos are not looked
                // at.
                if (!reader.Read(c, at)) return read;
            } else if (kind != ICAL_VTIMEZONE_COMPONENT) {
                // VTIMEZONE is used by libical to resolve times and so is not reported. Every
                // other kind is counted by its name for the report.
                ++read.otherComponents[QString::fromUtf8(icalcomponent_kind_to_string(kind))];
            }
        }
    }
    return read;
}

}  // namespace cli
