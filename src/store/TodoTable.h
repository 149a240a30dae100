#pragma once
// The task table as a dataset: the listed records (rows) in the current order
// under the installed filter, a current record, reading and posting a task,
// deleting, the computed display fields, and signals the views (grid model,
// notes pane) follow.
//
// The rows are record numbers kept in the order of the current tag's key
// (DATE+TIME for DATETIME), duplicates by record number. They are read by one
// walk of the engine's order (RowWalk.h) when the table opens or a filter is
// installed (a screen's worth at once, the rest from the event loop) and then
// kept current by each post and delete without a new walk, so a change costs
// no work proportional to the table. A posted record stays listed even if it
// no longer matches the installed filter, until a filter is installed
// again. Display fields are computed only for rows that are asked for, with a
// small cache.
//
// While the views are frozen (DisableControls) no signal is sent and Row()
// answers from the cache only (empty rows otherwise), so a view painting
// while a long engine operation runs never re-enters the engine;
// EnableControls sends one reset.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "store/GridColumn.h"
#include "store/GridRow.h"
#include "store/Task.h"
#include "xbase/Status.h"

namespace xbase {
class WorkArea;
}

namespace store {

class TodoApollo;

class TodoTable : public QObject {
    Q_OBJECT

  public:
    // One field of the dataset: stored fields mirror the table's fields of the
    // same name, display fields are computed per fetched record.
    struct FieldDef {
        QString name;          // "ShowDate", "DESCRIPT", ...
        bool display = false;  // computed, never stored
        char type = 'C';       // 'C' text, 'M' memo, 'L' logical
        int size = 0;          // characters; 0 for memo and logical
        QString displayLabel;  // column title
        int displayWidth = 0;  // characters; 0 when it has none
        bool visible = false;  // shown in the grid
    };

    // `dataDirectory` (ending in '/') is where OpenTaskTable looks for the
    // task table.
    explicit TodoTable(const QString& dataDirectory, QObject* parent = nullptr);
    ~TodoTable() override;
    TodoTable(const TodoTable&) = delete;
    TodoTable& operator=(const TodoTable&) = delete;

    QString DataDirectory() const;

    // Settings read by Open.
    void SetDatabaseName(const QString& directory);  // ending in '/'
    QString DatabaseName() const;
    void SetTableName(const QString& name);  // "ERRAN.DBF"
    QString TableName() const;

    // -1 marks the table as opening: display fields are not computed. Any
    // change of the mark drops the display cache.
    int Tag() const;
    void SetTag(int tag);

    // Opens DatabaseName() + TableName(), exclusively (the engine locks every
    // table it opens); every stored field of Fields() must be present with
    // the same type and width. On failure the table stays closed and its
    // files as they were. The order is natural (0) and the first record
    // current. WorkArea().IndexState() tells what the open found of the
    // index: dropped as untrustworthy, tags removed, task tags missing.
    // An open that trusted the files as our close left them
    // (IndexReport::trustedAsClosed) leaves the checks that read them whole
    // to a queued call from the event loop (SetOpenChecks' function), which
    // runs them once the views follow the table and, when a view shows the
    // rows, once it has asked for its first screen of them;
    // openChecksMended tells what they mended. Without an application
    // object they run before Open returns. Open the table through
    // OpenTaskTable (TaskTable.h), which installs the functions below.
    xbase::Status Open();
    void Close();
    bool Active() const;
    // "<table>: the task table is not open", the error of every call that
    // needs the table open.
    xbase::Status NotOpen() const;
    // The work area the table lives in (for TodoApollo).
    xbase::WorkArea& WorkArea();
    const xbase::WorkArea& WorkArea() const;

    // Field definitions in field order: ShowDate, ShowTime, ShowDesc,
    // DESCRIPT, NOTE, IsDone, DONE, TIME, DATE, KEYS.
    const QList<FieldDef>& Fields() const;
    // The field a grid column shows, and changing its display width (the
    // main window narrows the Task column to fit the grid).
    const FieldDef& ColumnField(GridColumn column) const;
    void SetColumnDisplayWidth(GridColumn column, int width);

    // Listed records. Row() of a row outside 0..RowCount()-1 is empty. While
    // the views are frozen RowCount() stays what it was when they were frozen,
    // as the views still believe.
    int RowCount() const;
    // The rows are read by one walk of the engine's order: a screen's worth
    // (and on to the current record) at once, the rest from the event loop;
    // until the walk ends RowCount() counts only the rows the views have been
    // told of, and its end resets the views. False while the walk goes on.
    bool RowsComplete() const;
    // What the grid shows of a listed record (GridRow.h); its display fields
    // are empty while the opening mark Tag == -1 is set.
    GridRow Row(int row) const;
    uint32_t RecNoOfRow(int row) const;    // 0 outside the list
    int RowOfRecNo(uint32_t recno) const;  // -1 when not listed
    int CurrentRow() const;                // -1 when the list is empty

    // Moves in the list. Next at the last row sets Eof and keeps the current
    // record; Prior at the first row sets Bof likewise.
    void First();
    void Last();
    void Next();
    void Prior();
    bool GotoRow(int row);  // false (and no move) outside the list
    // Makes a listed record current; an error (and no move) otherwise.
    xbase::Status GotoRecNo(uint32_t recno);
    // The current record's number; the engine's record count + 1 when the
    // list is empty.
    uint32_t RecNo() const;
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;

    // Reads the current task into `task`. An error, and `task` empty, when the
    // table is closed, the list is empty or the record cannot be read. A note
    // that cannot be read (a damaged memo) leaves the note empty and the other
    // five fields read; its error, naming the file, record and field, goes to
    // `noteStatus` when one is given (the result is then OK), else it is the
    // result.
    xbase::Status ReadCurrentTask(Task* task, xbase::Status* noteStatus = nullptr) const;

    // Writes all six fields of `task` over the current record (EditCurrent) or
    // as a new record (Append), and places the record at its key's row; it
    // becomes current. An error, and nothing written, when the table is closed,
    // EditCurrent finds no current record, or a text holds a character the
    // table's code page cannot store (DbfText.h). A change the engine refuses
    // (a full disk) is returned as it comes, and nothing of it is in the
    // files, nor ever written later: the rows show what the file holds, the
    // current record stays current. A change the index refuses because it
    // does not match the table (a key changed behind its back) is made
    // again, once, after the index mender has rebuilt the index: the user's
    // change is kept; should the rebuild fail, its failure is returned and
    // the old index stays in use. A change the files took but the disk did
    // not (a commit that failed once nothing could be given back) is kept
    // and listed, and its NotDurable status says so ("saved, not yet on
    // disk"). An empty note posted over a stored note that cannot be
    // read leaves that note as it is: a note is never lost because it could
    // not be shown. A note whose stored bytes are already the ones it would
    // be written as (CR LF line ends, DbfText.h) is not written again.
    xbase::Status PostTask(const Task& task, PostMode mode);

    // Marks the current record deleted and removes its row; the following
    // row (or the previous, when it was the last) becomes current. An error
    // when there is no current record; a delete the engine or the index
    // refuses is handled like a refused post.
    xbase::Status Delete();

    // What the table calls on for its index, installed by the open
    // (OpenTaskTable), so that the table itself never reaches the rebuild
    // job. Without them a stale index refuses a change as it comes and a
    // trusted open's checks do not run.
    //
    // Rebuilds the index of `table` after a post or delete found that it does
    // not match the table (`why` says how); it may tell the user first. What
    // it returns is the rebuild's result.
    using IndexMender = std::function<xbase::Status(TodoTable& table, const xbase::Status& why)>;
    void SetIndexMender(IndexMender mender);
    // Runs the checks a trusted open left out, mending what they find; what
    // it returns (one sentence each) goes out with openChecksMended.
    using OpenChecks = std::function<QStringList(TodoTable& table)>;
    void SetOpenChecks(OpenChecks checks);

    // Freezes the views until the matching EnableControls (calls nest).
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const;

    // Re-reads the listed records by one walk of the engine's order.
    void Refresh();

    // Why the last walk of the engine's order stopped before the end (an
    // index entry that leads nowhere: the index is damaged); OK when it did
    // not. The rows then hold only what was read before.
    xbase::Status WalkFailure() const;

  signals:
    // Pairs as QAbstractItemModel wants them (begin/end).
    void aboutToReset();
    void resetDone();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    // The current record changed (row -1 when the list is empty), or the
    // current record's content changed.
    void currentChanged(int row);
    // A grid column's display width changed (the GridColumn as int).
    void columnWidthChanged(int column);
    // A walk stopped at a damaged index entry (WalkFailure() says why). Sent
    // from inside whatever read the rows: connect with a queued connection
    // to act on it.
    void walkFailed(const QString& message);
    // The checks a trusted open left out found damage and mended it (see
    // Open): one sentence each, for the user. Sent from the event loop.
    void openChecksMended(const QStringList& notices);

  private:
    friend class TodoApollo;
    // Brackets an engine operation that changes what the table presents
    // (TodoApollo's order, filter, deleted setting, index builds and pack):
    // the views hear a reset begin, the rows are dropped and, when the guard
    // goes, read again (lazily). The current record stays current when
    // still listed, else the row at its place becomes current; after
    // ForgetPlace the first row does. An Engine::Busy operation (one that
    // lets the event loop run while it works) keeps the rows unread until
    // it ends.
    class ViewChange {
      public:
        enum class Engine { Quick, Busy };
        explicit ViewChange(TodoTable& table, Engine engine = Engine::Quick);
        ~ViewChange();
        ViewChange(const ViewChange&) = delete;
        ViewChange& operator=(const ViewChange&) = delete;
        void ForgetPlace() { keepPlace_ = false; }

      private:
        TodoTable& table_;
        bool busy_;
        bool keepPlace_ = true;
    };
    void BeginViewChange();
    void EndViewChange(bool keepPlace);
    // Installs a filter: no new walk when it is the filter the rows were read
    // with and nothing was posted or deleted since.
    xbase::Status InstallFilter(const QString& expr);
    // Makes the engine's current record (after a seek) the current row.
    void FollowEngineRecord();
    // While set, the rows are not read (the engine is inside a long operation).
    void SetEngineBusy(bool busy);
    // Reads the rest of the rows now.
    void CompleteRows();

    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace store
