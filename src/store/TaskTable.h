#pragma once
// Finding, creating and opening the task table ERRAN.DBF (its fields and tags
// are in TaskLayout.h). Nothing here shows a window: the caller says what
// went wrong (src/app/OpenTaskTableInteractive.h does it for the program).

#include <QString>
#include <QStringList>
#include <functional>

#include "store/TodoTable.h"
#include "xbase/Status.h"

namespace store {

// Creates an empty task table (and its memo file) in `directory` (ending in
// '/'). An error, naming the file, unless the engine reported success and the
// file now exists.
xbase::Status CreateTaskTable(const QString& directory);

// Whether `directory` (ending in '/') holds the task table, ERRAN.DBF
// whatever the case of its name; an error when two names differ only in case
// or the folder cannot be read.
xbase::Status TaskTableExists(const QString& directory, bool* exists);

// How an open went.
struct OpenResult {
    enum class Outcome {
        Created,       // there was no table: an empty one was created and opened
        Opened,        // the table was there and is open
        CannotCreate,  // there was no table and none could be created
        CannotOpen,    // the table (or its index, order or first record) failed
    };
    Outcome outcome = Outcome::CannotOpen;
    QString message;  // the engine's message naming the file and the fault; "" on success
    // On success, what was found wrong with the table and its index and
    // mended (damaged deletion marks, an index that could not be trusted,
    // tags another program added that cannot be kept here, tags missing,
    // notes of a memo file that does not match the table and are not
    // served), one sentence each, for the user. On failure, what the user must do
    // first: a file in the place of the index (or table or memo) that is no
    // file of ours, which the open left as it is.
    QStringList notices;
    // CannotOpen because another open holds the table (a running Errandor):
    // nothing was read or written.
    bool inUse = false;

    bool ok() const { return outcome == Outcome::Created || outcome == Outcome::Opened; }
};

// Builds the missing index of the open `table`; the program runs the rebuild
// job in its progress window, a caller without windows runs it directly.
using MissingIndexRebuild = std::function<xbase::Status(TodoTable& table)>;

// Finds the task table in `table`'s data directory (ERRAN.DBF, whatever the
// case of its name; two names differing only in case are an open failure)
// or creates it, and opens it for the run: exclusive, every declared field
// present with its type and width, the index rebuilt without packing
// (through `rebuild`, by default RebuildTaskIndex without a listener) when
// ERRAN.CDX is missing, was dropped as untrustworthy, lacks one of the task
// tags, or leads the first walk to a record that does not exist; DATETIME
// order, the after-open system property = 3, first record current. The views
// see the table once, in its final order. On failure the table is closed and
// the files are as they were (but for a table just created).
//
// The open installs what the table calls on for its index from then on: the
// checks a trusted open leaves out (CheckTrustedOpen below, with `rebuild`),
// and `mender` for a change that meets a stale index (by default
// RebuildTaskIndex without a word).
OpenResult OpenTaskTable(TodoTable& table, const MissingIndexRebuild& rebuild = {},
                         TodoTable::IndexMender mender = {});

// Runs the checks that an open of `table` which trusted the files as our
// close left them left out (xbase::WorkArea::CheckTrustedOpen; OpenTaskTable
// installs it on the table, which runs it from the event loop after every
// such open) and mends what they find as OpenTaskTable would: an index they
// drop is built again through `rebuild` (by default RebuildTaskIndex without
// a listener) and DATETIME selected again. Returns what was found and mended, one sentence each,
// for the user; none when all was well or the open trusted nothing.
QStringList CheckTrustedOpen(TodoTable& table, const MissingIndexRebuild& rebuild = {});

}  // namespace store
