/*
 * Implements the command-line list and add commands over the task table. ListTasks opens the table
 * and reads its tasks. It closes the table, then prints one tab-separated UTF-8 line per task:
 * date, time, done mark, description and key words. AddTask builds a task from the given texts and
 * runs the date, time, width and character checks, reporting each fault. Only if all pass does it
 * open the table, creating it when missing, and append the task.
 */
#include "cli/ListAddCommands.h"

#include <QRegularExpression>
#include <QStringList>
#include <vector>

#include "cli/CommandTable.h"
#include "forms/DateTimeForms.h"
#include "forms/Today.h"
#include "forms/TypedDateTime.h"
#include "store/DbfText.h"
#include "store/StoredDateTime.h"
#include "store/TaskLayout.h"
#include "store/TextHelpers.h"
#include "store/TodoTable.h"

namespace cli {

namespace {

// Both the listed dates and the ISO input of GivenDate use this form, so a listed date can be
// given back to the add command.
const char* const kListDateForm = "yyyy-MM-dd";
const char* const kListTimeForm = "HH:mm";
const char* const kDone = "x";
const char* const kNotDone = "-";
// A line break in a message of the task editor, on a terminal.
const char16_t* const kLineBreak = u"\n";
const char* const kTooLong =
    "%1: %2 characters, but a task keeps at most %3. Shorten it, or put the rest in the note "
    "(--note).";
const char* const kUnstorable = "The task file cannot store some of the characters given:";
const char* const kFieldLine = "%1: %2";
// The texts of a task, as messages name them.
const char* const kDescriptionName = "Description";
const char* const kKeysName = "Key words";
const char* const kNoteName = "Note";
const char* const kCannotAdd = "Cannot add the task: %1";

// Output goes out in pieces of about this size.
constexpr qsizetype kOutputPiece = 1 << 16;

// A text as one field of a line: tabs and line breaks become blanks.
QString Field(QString text) {
    // Tabs separate a listed line's fields and line breaks end it, so either inside a text would
    // split the task's line.
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
    }
    return text;
}

// "yyyy-mm-dd", else the user's short date form.
std::optional<QDate> GivenDate(const QString& text) {
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // The shape alone picks the form: a text shaped like yyyy-mm-dd that is no calendar day (month
    // 13, say) is refused, not tried in the user's form.
    if (iso.match(text).hasMatch()) {
        const QDate date = QDate::fromString(text, QString::fromLatin1(kListDateForm));
        if (date.isValid()) return date;
        return std::nullopt;
    }
    return forms::ParseTypedDate(text, forms::UserFormats(), forms::Today());
}

// "hh:mm" on a 24-hour clock, else the user's time form.
std::optional<QTime> GivenTime(const QString& text) {
    // The fixed form comes first, so "hh:mm" reads the same whatever the user's form is.
    if (auto time = forms::ParseTypedTime(text, forms::FixedFormats())) return time;
    return forms::ParseTypedTime(text, forms::UserFormats());
}

}  // namespace

int ListTasks(const CommandContext& context) {
    store::TodoTable table(context.dataDirectory);
    std::vector<store::Task> tasks;
    // For listing, a missing table is not a fault: nothing is printed and the command succeeds.
    switch (OpenCommandTable(table, MissingTable::Leave, context)) {
        case Opened::Failed:
            return kFailure;
        case Opened::Missing:
            return kSuccess;
        case Opened::Yes:
            break;
    }
    // The table is closed whether the read worked or not, before any output.
    const bool read = ReadListedTasks(table, Notes::Leave, context, &tasks);
    table.Close();
    if (!read) return kFailure;

    QByteArray out;
    for (const store::Task& task : tasks) {
        const std::optional<QDate> date = store::StoredDateValue(task.date);
        const std::optional<QTime> time = store::StoredTimeValue(task.time);
        const QStringList fields{
            date ? date->toString(QString::fromLatin1(kListDateForm)) : QString(),
            time ? time->toString(QString::fromLatin1(kListTimeForm)) : QString(),
            QString::fromLatin1(task.done ? kDone : kNotDone),
            Field(task.descript),
            Field(task.keys),
        };
        out += (fields.join(u'\t') + u'\n').toUtf8();
        // Flushing once the buffer reaches 65536 bytes (1 << 16) keeps memory bounded for a large
        // table; a failed write ends the list with failure.
        if (out.size() >= kOutputPiece) {
            if (!Put(context, out)) return kFailure;
            out.clear();
        }
    }
    // The remainder, shorter than a piece, goes out last.
    return Put(context, out) ? kSuccess : kFailure;
}

int AddTask(const NewTask& given, const CommandContext& context) {
    store::Task task;
    // The table pads its fields with blanks: trailing ones are not text.
    task.descript = store::TrimRightBlanks(given.description);
    task.keys = store::TrimRightBlanks(given.keys);
    task.note = given.note;
    // CR LF pairs become LF; a lone CR stays as given.
    task.note.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    task.done = given.done;

    // The task editor's checks, in its order: the date, the time.
    bool valid = true;
    // An empty date or time text counts as none given: the field stays unset, and no fault is
    // raised.
    if (given.date && !given.date->isEmpty()) {
        if (const auto date = GivenDate(*given.date)) {
            task.date = store::StoredDateText(*date);
        } else {
            Tell(context, forms::BadDateMessage(forms::UserFormats(), forms::Today(), kLineBreak));
            valid = false;
        }
    }
    if (given.time && !given.time->isEmpty()) {
        if (const auto time = GivenTime(*given.time)) {
            task.time = store::StoredTimeText(*time);
        } else {
            Tell(context,
                 forms::BadTimeMessage(forms::UserFormats(), forms::TimeOfDay(), kLineBreak));
            valid = false;
        }
    }
    // A text is never cut behind the user's back.
    const struct {
        const char* name;
        const QString& text;
        int width;
    } fields[] = {{kDescriptionName, task.descript, store::kDescriptWidth},
                  {kKeysName, task.keys, store::kKeysWidth}};
    for (const auto& field : fields) {
        // QString::size counts UTF-16 units, so that is what the width limits; a text exactly as
        // long as its field passes.
        if (field.text.size() > field.width) {
            Tell(context, QString::fromUtf8(kTooLong)
                              .arg(QString::fromUtf8(field.name))
                              .arg(field.text.size())
                              .arg(field.width));
            valid = false;
        }
    }
    QStringList unstorable;
    const struct {
        const char* name;
        const QString& text;
    } texts[] = {{kDescriptionName, task.descript}, {kKeysName, task.keys}, {kNoteName, task.note}};
    for (const auto& text : texts) {
        // The note is checked too, and each field with characters the file cannot store adds one
        // line to a single message.
        const QString characters = store::UnstorableCharacters(text.text);
        if (!characters.isEmpty()) {
            unstorable << QString::fromUtf8(kFieldLine)
                              .arg(QString::fromUtf8(text.name), CharactersWithCodes(characters));
        }
    }
    if (!unstorable.isEmpty()) {
        Tell(context, QString::fromUtf8(kUnstorable) + u'\n' + unstorable.join(u'\n'));
        valid = false;
    }
    // Every check has run by now, so the user sees all faults at once and the table is never
    // opened for an invalid task.
    if (!valid) return kFailure;

    store::TodoTable table(context.dataDirectory);
    // Unlike listing, adding creates the table when it is missing.
    if (OpenCommandTable(table, MissingTable::Create, context) != Opened::Yes) return kFailure;
    const xbase::Status posted = table.PostTask(task, store::PostMode::Append);
    // The table is closed before the status is examined, so it is closed on failure too.
    table.Close();
    if (!posted.ok()) {
        Tell(context, QString::fromUtf8(kCannotAdd).arg(QString::fromStdString(posted.message())));
        return kFailure;
    }
    return kSuccess;
}

}  // namespace cli
