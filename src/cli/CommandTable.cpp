/*
 * Opens and reads the task table the same way for every command. OpenCommandTable checks first
 * whether the table exists when the command must not create it, then opens it through the store
 * and turns each way the open can fail into a message. ReadListedTasks walks the rows of an open
 * table in list order, with the chosen Notes rule deciding what happens to notes that cannot be
 * read.
 */
#include "cli/CommandTable.h"

#include "store/TaskTable.h"
#include "store/TodoTable.h"

namespace cli {

namespace {

// The message for the "in use" outcome of the store's open.
const char* const kInUse = "The task list is open in Errandor; close it and try again.";
const char* const kCannotCreate = "Cannot create the task list in %1: %2";
const char* const kCannotOpen = "Cannot open the task list: %1";
const char* const kCannotRead = "Cannot read the task list: %1";
const char* const kCannotReadNote = "Cannot read the note of the task \"%1\": %2";

// The xbase status message as text.
QString Message(const xbase::Status& status) {
    return QString::fromStdString(status.message());
}

}  // namespace

// Returns Yes with `table` open, Missing only when `missing` is Leave and there is no table, and
// otherwise Failed after a message.
Opened OpenCommandTable(store::TodoTable& table, MissingTable missing,
                        const CommandContext& context) {
    // Existence is checked before the open so that a reading command creates nothing. With Create,
    // the check is skipped and the store's open makes the table.
    if (missing == MissingTable::Leave) {
        bool exists = false;
        const xbase::Status looked = store::TaskTableExists(context.dataDirectory, &exists);
        if (!looked.ok()) {
            Tell(context, QString::fromUtf8(kCannotOpen).arg(Message(looked)));
            return Opened::Failed;
        }
        if (!exists) return Opened::Missing;
    }
    const store::OpenResult result = store::OpenTaskTable(table);
    // Notices are written before the result is judged, so what the open mended is told even when
    // the open then fails.
    for (const QString& notice : result.notices) Tell(context, notice);
    if (result.ok()) return Opened::Yes;
    // "In use" is checked before the outcome, so a table held by the window always gets the kInUse
    // message, whatever else went wrong.
    if (result.inUse) {
        Tell(context, QString::fromUtf8(kInUse));
    } else if (result.outcome == store::OpenResult::Outcome::CannotCreate) {
        Tell(context, QString::fromUtf8(kCannotCreate).arg(context.dataDirectory, result.message));
    } else {
        Tell(context, QString::fromUtf8(kCannotOpen).arg(result.message));
    }
    return Opened::Failed;
}

bool ReadListedTasks(store::TodoTable& table, Notes notes, const CommandContext& context,
                     std::vector<store::Task>* tasks) {
    // Cleared first, so a failed read never leaves tasks behind from an earlier call.
    tasks->clear();
    // GotoRow reads the rows of the list as far as it is asked.
    for (int row = 0; table.GotoRow(row); ++row) {
        store::Task task;
        xbase::Status note;
        // The task and its note are read apart: `read` covers the row itself, and `note` covers
        // only its note.
        const xbase::Status read = table.ReadCurrentTask(&task, &note);
        if (!read.ok()) {
            Tell(context, QString::fromUtf8(kCannotRead).arg(Message(read)));
            return false;
        }
        if (notes == Notes::Require && !note.ok()) {
            Tell(context, QString::fromUtf8(kCannotReadNote).arg(task.descript, Message(note)));
            return false;
        }
        // The task is dropped without a message; the caller gets fewer tasks than the table has
        // rows.
        if (notes == Notes::WhereReadable && !note.ok()) continue;
        // With Notes::Leave any note text that was read is discarded, so the note is always empty.
        if (notes == Notes::Leave) task.note.clear();
        tasks->push_back(task);
    }
    // Without this check, a walk that stopped on a read error would look like a complete but
    // shorter list.
    const xbase::Status walk = table.WalkFailure();
    if (!walk.ok()) {
        Tell(context, QString::fromUtf8(kCannotRead).arg(Message(walk)));
        return false;
    }
    return true;
}

}  // namespace cli
