/*
 * Converts a Task to its stored field values and back, and moves those values into and out of a
 * work area's current record. FromTask checks and encodes the whole task before Write touches the
 * area; Read followed by ToTask is the way back.
 */
#include "store/TaskRecord.h"

#include "store/DbfText.h"
#include "store/TaskLayout.h"
#include "xbase/WorkArea.h"

namespace store {

xbase::Status TaskRecord::FromTask(const Task& task, TaskRecord* record) {
    // The five texts are checked as one joined string, so a single error names the unstorable
    // characters of all fields together.
    const QString unstorable =
        UnstorableCharacters(task.date + task.time + task.descript + task.note + task.keys);
    if (!unstorable.isEmpty()) {
        return xbase::Status::Error("The task holds characters that ERRAN.DBF cannot store: " +
                                    unstorable.toStdString());
    }
    *record = TaskRecord{.date = ToDbfText(task.date),
                         .time = ToDbfText(task.time),
                         .descript = ToDbfText(task.descript),
                         .note = ToDbfMemo(task.note),
                         .done = task.done,
                         .keys = ToDbfText(task.keys)};
    return xbase::Status::Ok();
}

Task TaskRecord::ToTask() const {
    return Task{.date = FromDbfText(date),
                .time = FromDbfText(time),
                .descript = FromDbfText(descript),
                .note = FromDbfMemo(note),
                .done = done,
                .keys = FromDbfText(keys)};
}

TaskRecord TaskRecord::Read(const xbase::WorkArea& area, xbase::Status* noteStatus) {
    TaskRecord record{.date = area.GetTrimString(kDateField),
                      .time = area.GetTrimString(kTimeField),
                      .descript = area.GetTrimString(kDescriptField),
                      .done = area.GetLogical(kDoneField),
                      .keys = area.GetTrimString(kKeysField)};
    // Without a status to report into, the note is not read at all rather than read with its error
    // dropped.
    if (noteStatus) {
        *noteStatus = area.GetMemo(kNoteField, &record.note);
        // Clearing drops whatever a failed read may have left in the note.
        if (!noteStatus->ok()) record.note.clear();
    }
    return record;
}

xbase::Status TaskRecord::Write(xbase::WorkArea& area) const {
    // Compared as bytes; a new record's note reads as empty.
    std::string stored;
    // Cases: stored note readable and equal, no write; readable and different, write; unreadable
    // and note empty, no write, so the stored note survives; unreadable and note not empty, write.
    const bool writeNote = area.GetMemo(kNoteField, &stored).ok() ? stored != note : !note.empty();
    // Each replace returns on its first failure, leaving the fields before it already replaced in
    // the buffer.
    XBASE_RETURN_IF_ERROR(area.Replace(kDateField, date));
    XBASE_RETURN_IF_ERROR(area.Replace(kTimeField, time));
    XBASE_RETURN_IF_ERROR(area.Replace(kDescriptField, descript));
    if (writeNote) XBASE_RETURN_IF_ERROR(area.ReplaceMemo(kNoteField, note));
    XBASE_RETURN_IF_ERROR(area.ReplaceLogical(kDoneField, done));
    return area.Replace(kKeysField, keys);
}

}  // namespace store
