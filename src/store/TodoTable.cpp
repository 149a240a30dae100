#include "store/TodoTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaMethod>
#include <unordered_map>
#include <utility>

#include "forms/DateTimeForms.h"
#include "forms/Today.h"
#include "store/DbfText.h"
#include "store/RowWalk.h"
#include "store/TaskLayout.h"
#include "store/TaskRecord.h"
#include "xbase/WorkArea.h"

namespace store {

namespace {

constexpr std::size_t kDisplayCacheSize = 1024;

QList<TodoTable::FieldDef> TaskFieldDefs() {
    using F = TodoTable::FieldDef;
    return {
        F{"ShowDate", true, 'C', 30, "Date", 11, true},
        F{"ShowTime", true, 'C', 8, "Time", 8, true},
        F{"ShowDesc", true, 'C', 51, "Task", 51, true},
        F{kDescriptField, false, 'C', kDescriptWidth, "Task Description", 70, false},
        F{kNoteField, false, 'M', 0, "Note", 0, false},
        F{"IsDone", true, 'C', 8, "Done?", 4, true},
        F{kDoneField, false, 'L', 0, " ", 0, false},
        F{kTimeField, false, 'C', kTimeWidth, "", 0, false},
        F{kDateField, false, 'C', kDateWidth, "", 0, false},
        F{kKeysField, false, 'C', kKeysWidth, "Key words", 15, true},
    };
}

// The field each grid column shows, in the order of GridColumn.
constexpr int kColumnFields[kGridColumnCount] = {0, 1, 2, 5, 9};

int FieldOfColumn(GridColumn column) {
    return kColumnFields[static_cast<int>(column)];
}

}  // namespace

struct TodoTable::Impl {
    Impl(TodoTable* owner, const QString& dir)
        : q(owner),
          dataDirectory(dir),
          databaseName(dir),
          fields(TaskFieldDefs()),
          walk(area, owner,
               {.ended = [this] { WalkEnded(); },
                .failed =
                    [this](const xbase::Status& why) {
                        emit q->walkFailed(QString::fromStdString(why.message()));
                    }}) {}

    // The rows (RowWalk.h): a walk that starts places the current record;
    // whatever needs the whole list (finding a record's row, posting,
    // deleting, the last row) reads the rest at once.
    void EnsureRows();
    void CompleteRows();
    // The end of a walk that went on from the event loop resets the views.
    void WalkEnded();

    // The listed row of `recno`, -1 when not listed. Moves the engine cursor.
    int FindRow(uint32_t recno);
    // The display values of `recno`, from the cache or fetched and computed.
    GridRow Display(uint32_t recno);
    xbase::Status FetchStored(uint32_t recno);
    bool ViewsFollow() const { return disableCount == 0; }
    // Places a record just posted at its key's row and makes it current.
    void PlacePosted(uint32_t recno, bool appended);
    // After the engine refused a post or delete.
    void DropRefusedChange();
    // Writes `record` into record `recno` (0: a new record) and places it.
    xbase::Status WriteRecord(const TaskRecord& record, uint32_t recno);
    // Marks record `recno` deleted and removes its row.
    xbase::Status DeleteRecord(uint32_t recno);
    // Runs `change`; when the index refuses it for not matching the table,
    // the change is dropped, the index mended, and the change run once more.
    xbase::Status MendingTheIndex(const std::function<xbase::Status()>& change);
    xbase::Status NotOpen() const;
    xbase::Status NoCurrentTask() const;
    void SetCurrent(int row);
    void NotifyCurrent();
    void ResetViews();

    TodoTable* q;
    QString dataDirectory;
    QString databaseName;
    QString tableName = QStringLiteral("ERRAN.DBF");
    int tag = 0;
    xbase::WorkArea area;
    QList<FieldDef> fields;
    RowWalk walk;
    const RowList& rows = walk.Rows();

    int cur = -1;
    bool eof = true;
    bool bof = true;

    std::unordered_map<uint32_t, GridRow> cache;

    int disableCount = 0;
    int frozenRowCount = 0;

    IndexMender indexMender;
    OpenChecks openChecks;

    // The checks a trusted open left out (Open): due from the open on, run
    // on a queued call once the views follow the table and, when a view
    // shows the rows, once it has asked for its first screen of them.
    enum class OpenCheck { None, Queued, AfterFirstRows, AfterFreeze };
    void QueueOpenCheck();
    void RunOpenCheck(quint64 generation);
    OpenCheck openCheck = OpenCheck::None;
    quint64 openGeneration = 0;
    bool rowAsked = false;  // a view asked for a row since the open
};

void TodoTable::Impl::QueueOpenCheck() {
    openCheck = OpenCheck::Queued;
    const quint64 generation = openGeneration;
    if (!QCoreApplication::instance()) {
        RunOpenCheck(generation);
        return;
    }
    QMetaObject::invokeMethod(
        q, [this, generation] { RunOpenCheck(generation); }, Qt::QueuedConnection);
}

void TodoTable::Impl::RunOpenCheck(quint64 generation) {
    if (generation != openGeneration || openCheck != OpenCheck::Queued || !area.IsOpen()) return;
    if (!ViewsFollow() || walk.EngineBusy()) {
        // A long operation (a print run, a rebuild) reads the table now.
        openCheck = OpenCheck::AfterFreeze;
        return;
    }
    if (!rowAsked && q->RowCount() > 0 &&
        q->isSignalConnected(QMetaMethod::fromSignal(&TodoTable::resetDone))) {
        // A view shows the rows: its first screen comes first.
        openCheck = OpenCheck::AfterFirstRows;
        return;
    }
    openCheck = OpenCheck::None;
    if (!openChecks) return;
    const QStringList notices = openChecks(*q);
    if (!notices.isEmpty()) emit q->openChecksMended(notices);
}

void TodoTable::Impl::EnsureRows() {
    const std::optional<int> placed = walk.Ensure();
    if (!placed) return;
    cur = *placed;
    eof = bof = cur < 0;
}

void TodoTable::Impl::CompleteRows() {
    EnsureRows();
    walk.Complete();
}

void TodoTable::Impl::WalkEnded() {
    if (!ViewsFollow()) {
        walk.Announce();
        return;
    }
    emit q->aboutToReset();
    walk.Announce();
    emit q->resetDone();
    emit q->currentChanged(cur);
}

int TodoTable::Impl::FindRow(uint32_t recno) {
    CompleteRows();
    return walk.RowOf(recno);
}

xbase::Status TodoTable::Impl::FetchStored(uint32_t recno) {
    if (area.RecNo() == recno && !area.Eof()) return xbase::Status::Ok();
    return area.Go(recno);
}

GridRow TodoTable::Impl::Display(uint32_t recno) {
    auto found = cache.find(recno);
    if (found != cache.end()) return found->second;
    GridRow row;
    if (!FetchStored(recno).ok()) return row;
    // The note is not shown in the grid: it is not read.
    const Task task = TaskRecord::Read(area, nullptr).ToTask();
    if (tag == -1) {  // opening: display fields stay empty
        row.recNo = recno;
        row.keys = task.keys;
        return row;
    }
    // Stored forms are read in the fixed set, whatever set a dialog has
    // active while the grid repaints behind it.
    row = TodoTableCalcFields(task, forms::FixedFormats(), forms::Today());
    row.recNo = recno;
    if (cache.size() >= kDisplayCacheSize) cache.clear();
    cache.emplace(recno, row);
    return row;
}

void TodoTable::Impl::PlacePosted(uint32_t recno, bool appended) {
    const std::string key = walk.KeyOfEngineRecord();
    cache.erase(recno);
    walk.MarkChanged();
    if (!walk.Valid()) return;
    if (!walk.Incremental()) {
        // An order whose keys the rows do not hold: read them again.
        walk.KeepRecord(recno);
        q->Refresh();
        return;
    }
    const bool follow = ViewsFollow();
    int oldRow = -1;
    if (!appended) {
        oldRow = cur >= 0 && rows.RecNoAt(cur) == recno ? cur : rows.FindByScan(recno);
    }
    if (oldRow >= 0 && rows.KeyAt(oldRow) == key) {
        if (follow) emit q->rowChanged(oldRow);
        cur = oldRow;
    } else {
        if (oldRow >= 0) {
            if (follow) emit q->rowAboutToBeRemoved(oldRow);
            walk.Rows().RemoveAt(oldRow);
            if (follow) emit q->rowRemoved(oldRow);
        }
        const int newRow = rows.LowerBound(key, recno);
        if (follow) emit q->rowAboutToBeInserted(newRow);
        walk.Rows().Insert(key, recno);
        if (follow) emit q->rowInserted(newRow);
        cur = newRow;
    }
    eof = bof = false;
    NotifyCurrent();
}

void TodoTable::Impl::DropRefusedChange() {
    // What the engine did not write is dropped, so that no later move or
    // commit writes it behind the user's back; what it wrote before failing
    // (a failed sync) is what the file holds now, and the rows are read again
    // to show it.
    area.Revert();
    q->Refresh();
}

xbase::Status TodoTable::Impl::MendingTheIndex(const std::function<xbase::Status()>& change) {
    const xbase::Status refused = change();
    if (!refused.isStaleIndex() || !indexMender) return refused;
    // Nothing of the change reached the files: it is made again, as the
    // user asked for it, once the index matches the table.
    const xbase::Status mended = indexMender(*q, refused);
    if (!mended.ok()) {
        // Why the rebuild failed (a full disk, say) is what the user can act on.
        const std::string why =
            "The change was not saved: the index could not be rebuilt: " + mended.message();
        return mended.isIoError() ? xbase::Status::IoError(why) : xbase::Status::Error(why);
    }
    return change();
}

xbase::Status TodoTable::NotOpen() const {
    return d_->NotOpen();
}

xbase::Status TodoTable::Impl::NotOpen() const {
    return xbase::Status::Error((databaseName + tableName).toStdString() +
                                ": the task table is not open");
}

xbase::Status TodoTable::Impl::NoCurrentTask() const {
    return xbase::Status::Error((databaseName + tableName).toStdString() +
                                ": there is no current task");
}

void TodoTable::Impl::SetCurrent(int row) {
    cur = row;
    eof = bof = rows.Empty();
    NotifyCurrent();
}

void TodoTable::Impl::NotifyCurrent() {
    if (ViewsFollow()) emit q->currentChanged(cur);
}

void TodoTable::Impl::ResetViews() {
    if (!ViewsFollow()) return;
    emit q->aboutToReset();
    EnsureRows();
    walk.Announce();
    emit q->resetDone();
    emit q->currentChanged(cur);
}

// ---------------------------------------------------------------------------

TodoTable::TodoTable(const QString& dataDirectory, QObject* parent)
    : QObject(parent), d_(std::make_unique<Impl>(this, dataDirectory)) {}

TodoTable::~TodoTable() {
    if (d_->area.IsOpen()) d_->area.Close();
}

QString TodoTable::DataDirectory() const {
    return d_->dataDirectory;
}
void TodoTable::SetDatabaseName(const QString& directory) {
    d_->databaseName = directory;
}
QString TodoTable::DatabaseName() const {
    return d_->databaseName;
}
void TodoTable::SetTableName(const QString& name) {
    d_->tableName = name;
}
QString TodoTable::TableName() const {
    return d_->tableName;
}

int TodoTable::Tag() const {
    return d_->tag;
}

void TodoTable::SetTag(int tag) {
    if (tag == d_->tag) return;
    d_->tag = tag;
    d_->cache.clear();
}

xbase::Status TodoTable::Open() {
    Close();
    ++d_->openGeneration;
    d_->openCheck = Impl::OpenCheck::None;
    d_->rowAsked = false;
    const QString path = d_->databaseName + d_->tableName;
    // The engine refuses a table without the stored fields before it changes
    // any file, and reports which of the task tags the index lacks.
    xbase::UseOptions options;
    for (const FieldDef& def : d_->fields) {
        if (!def.display) options.fields.push_back({def.name.toStdString(), def.type, def.size, 0});
    }
    for (const TaskTag& tag : kTaskTags) options.tags.push_back({tag.name, tag.key, tag.condition});
    // The engine's settings belong to the work area, not to one open table.
    const bool hideDeleted = d_->area.DeletedHidden();
    const bool softSeek = d_->area.SoftSeek();
    XBASE_RETURN_IF_ERROR(d_->area.Use(QFile::encodeName(path).toStdString(), options));
    d_->area.SetDeletedHidden(hideDeleted);
    d_->area.SetSoftSeek(softSeek);

    d_->walk.Reset();
    d_->cache.clear();
    d_->cur = -1;
    d_->eof = d_->bof = true;
    d_->ResetViews();
    if (d_->area.IndexState().trustedAsClosed) d_->QueueOpenCheck();
    return xbase::Status::Ok();
}

void TodoTable::Close() {
    if (!d_->area.IsOpen()) return;
    ++d_->openGeneration;
    d_->area.Close();
    d_->walk.Reset();
    d_->cache.clear();
    d_->cur = -1;
    d_->eof = d_->bof = true;
    d_->ResetViews();
}

bool TodoTable::Active() const {
    return d_->area.IsOpen();
}
xbase::WorkArea& TodoTable::WorkArea() {
    return d_->area;
}
const xbase::WorkArea& TodoTable::WorkArea() const {
    return d_->area;
}

const QList<TodoTable::FieldDef>& TodoTable::Fields() const {
    return d_->fields;
}

const TodoTable::FieldDef& TodoTable::ColumnField(GridColumn column) const {
    return d_->fields[FieldOfColumn(column)];
}

void TodoTable::SetColumnDisplayWidth(GridColumn column, int width) {
    FieldDef& def = d_->fields[FieldOfColumn(column)];
    if (def.displayWidth == width) return;
    def.displayWidth = width;
    emit columnWidthChanged(static_cast<int>(column));
}

int TodoTable::RowCount() const {
    if (!d_->ViewsFollow()) return d_->frozenRowCount;
    d_->EnsureRows();
    return d_->walk.Valid() ? d_->walk.ViewRowCount() : 0;
}

GridRow TodoTable::Row(int row) const {
    if (!d_->area.IsOpen() || row < 0) return GridRow();
    if (!d_->ViewsFollow() || d_->walk.EngineBusy()) {
        // Frozen views are answered from the cache only.
        if (!d_->walk.Valid() || row >= d_->rows.Size()) return GridRow();
        auto found = d_->cache.find(d_->rows.RecNoAt(row));
        return found != d_->cache.end() ? found->second : GridRow();
    }
    d_->EnsureRows();
    if (row >= d_->rows.Size()) return GridRow();
    // A view paints its first rows: the open's checks follow them.
    d_->rowAsked = true;
    if (d_->openCheck == Impl::OpenCheck::AfterFirstRows) d_->QueueOpenCheck();
    return d_->Display(d_->rows.RecNoAt(row));
}

uint32_t TodoTable::RecNoOfRow(int row) const {
    d_->EnsureRows();
    if (row >= d_->rows.Size()) d_->CompleteRows();
    if (!d_->walk.Valid() || row < 0 || row >= d_->rows.Size()) return 0;
    return d_->rows.RecNoAt(row);
}

int TodoTable::RowOfRecNo(uint32_t recno) const {
    return d_->FindRow(recno);
}

int TodoTable::CurrentRow() const {
    d_->EnsureRows();
    return d_->cur;
}

void TodoTable::First() {
    d_->EnsureRows();
    d_->SetCurrent(d_->rows.Empty() ? -1 : 0);
    d_->bof = true;
}

void TodoTable::Last() {
    d_->CompleteRows();
    d_->SetCurrent(d_->rows.Size() - 1);
    d_->eof = true;
}

void TodoTable::Next() {
    d_->EnsureRows();
    if (d_->cur + 1 >= d_->rows.Size()) d_->walk.ReadMore();
    if (d_->cur + 1 < d_->rows.Size()) {
        d_->SetCurrent(d_->cur + 1);
    } else {
        d_->eof = true;
    }
}

void TodoTable::Prior() {
    d_->EnsureRows();
    if (d_->cur > 0) {
        d_->SetCurrent(d_->cur - 1);
    } else {
        d_->bof = true;
    }
}

bool TodoTable::GotoRow(int row) {
    d_->EnsureRows();
    if (row >= d_->rows.Size()) d_->CompleteRows();
    if (row < 0 || row >= d_->rows.Size()) return false;
    d_->SetCurrent(row);
    return true;
}

xbase::Status TodoTable::GotoRecNo(uint32_t recno) {
    const int row = d_->FindRow(recno);
    if (row < 0) {
        return xbase::Status::Error(
            QStringLiteral("Record %1 is not listed").arg(recno).toStdString());
    }
    d_->SetCurrent(row);
    return xbase::Status::Ok();
}

uint32_t TodoTable::RecNo() const {
    d_->EnsureRows();
    if (d_->cur < 0) return d_->area.RecordCount() + 1;
    return d_->rows.RecNoAt(d_->cur);
}

bool TodoTable::Eof() const {
    d_->EnsureRows();
    return d_->eof;
}

bool TodoTable::Bof() const {
    d_->EnsureRows();
    return d_->bof;
}

bool TodoTable::RowsComplete() const {
    d_->EnsureRows();
    return !d_->walk.Walking();
}

bool TodoTable::IsEmpty() const {
    d_->EnsureRows();
    return d_->rows.Empty();
}

xbase::Status TodoTable::ReadCurrentTask(Task* task, xbase::Status* noteStatus) const {
    *task = Task();
    if (noteStatus) *noteStatus = xbase::Status::Ok();
    if (!d_->area.IsOpen()) return d_->NotOpen();
    d_->EnsureRows();
    if (d_->cur < 0) return d_->NoCurrentTask();
    XBASE_RETURN_IF_ERROR(d_->FetchStored(d_->rows.RecNoAt(d_->cur)));
    xbase::Status read;
    *task = TaskRecord::Read(d_->area, &read).ToTask();
    if (noteStatus) {
        *noteStatus = read;
        return xbase::Status::Ok();
    }
    return read;
}

xbase::Status TodoTable::PostTask(const Task& task, PostMode mode) {
    if (!d_->area.IsOpen()) return d_->NotOpen();
    // Every field is encoded before anything is written.
    TaskRecord record;
    XBASE_RETURN_IF_ERROR(TaskRecord::FromTask(task, &record));
    d_->CompleteRows();
    uint32_t recno = 0;
    if (mode == PostMode::EditCurrent) {
        if (d_->cur < 0) return d_->NoCurrentTask();
        recno = d_->rows.RecNoAt(d_->cur);
    }
    return d_->MendingTheIndex([&] { return d_->WriteRecord(record, recno); });
}

xbase::Status TodoTable::Impl::WriteRecord(const TaskRecord& record, uint32_t recno) {
    CompleteRows();  // read again after a rebuild
    const bool appending = recno == 0;
    XBASE_RETURN_IF_ERROR(appending ? area.AppendBlank() : area.Go(recno));
    xbase::Status status = record.Write(area);
    if (status.ok()) status = area.Commit();
    if (!status.ok() && !status.isNotDurable()) {
        DropRefusedChange();
        return status;
    }
    // Saved but not yet on the disk is saved: the list shows it.
    PlacePosted(area.RecNo(), appending);
    return status;
}

xbase::Status TodoTable::Delete() {
    if (!d_->area.IsOpen()) return d_->NotOpen();
    d_->CompleteRows();
    if (d_->cur < 0) return d_->NoCurrentTask();
    const uint32_t recno = d_->rows.RecNoAt(d_->cur);
    return d_->MendingTheIndex([&] { return d_->DeleteRecord(recno); });
}

xbase::Status TodoTable::Impl::DeleteRecord(uint32_t recno) {
    CompleteRows();  // read again after a rebuild
    XBASE_RETURN_IF_ERROR(area.Go(recno));
    xbase::Status status = area.Delete();
    if (status.ok()) status = area.Commit();
    if (!status.ok() && !status.isNotDurable()) {
        DropRefusedChange();
        return status;
    }
    cache.erase(recno);
    walk.MarkChanged();
    const int row = cur >= 0 && rows.RecNoAt(cur) == recno ? cur : rows.FindByScan(recno);
    if (row < 0) return status;  // not listed (any more)
    // The DATETIME tag holds no deleted record whatever the deleted setting.
    if (walk.Keyed() || area.DeletedHidden()) {
        const bool follow = ViewsFollow();
        if (follow) emit q->rowAboutToBeRemoved(row);
        walk.Rows().RemoveAt(row);
        if (follow) emit q->rowRemoved(row);
        SetCurrent(std::min(row, rows.Size() - 1));
    } else {
        cur = row;
        if (ViewsFollow()) emit q->rowChanged(row);
        NotifyCurrent();
    }
    return status;
}

void TodoTable::SetIndexMender(IndexMender mender) {
    d_->indexMender = std::move(mender);
}

void TodoTable::SetOpenChecks(OpenChecks checks) {
    d_->openChecks = std::move(checks);
}

void TodoTable::DisableControls() {
    if (d_->disableCount++ == 0) {
        d_->frozenRowCount = d_->walk.Valid() ? d_->walk.ViewRowCount() : 0;
    }
}

void TodoTable::EnableControls() {
    if (d_->disableCount == 0) return;
    if (--d_->disableCount == 0) {
        d_->ResetViews();
        if (d_->openCheck == Impl::OpenCheck::AfterFreeze) d_->QueueOpenCheck();
    }
}

bool TodoTable::ControlsDisabled() const {
    return d_->disableCount > 0;
}

void TodoTable::Refresh() {
    if (!d_->area.IsOpen()) return;
    const ViewChange change(*this);
}

TodoTable::ViewChange::ViewChange(TodoTable& table, Engine engine)
    : table_(table), busy_(engine == Engine::Busy) {
    table_.BeginViewChange();
    if (busy_) table_.SetEngineBusy(true);
}

TodoTable::ViewChange::~ViewChange() {
    if (busy_) table_.SetEngineBusy(false);
    table_.EndViewChange(keepPlace_);
}

void TodoTable::BeginViewChange() {
    if (d_->ViewsFollow()) emit aboutToReset();
    d_->walk.Drop(d_->cur);
    d_->cache.clear();
}

void TodoTable::EndViewChange(bool keepPlace) {
    if (!keepPlace) d_->walk.ForgetPlace();
    d_->walk.Drop(-1);
    if (d_->ViewsFollow()) {
        emit resetDone();
        d_->EnsureRows();
        emit currentChanged(d_->cur);
    }
}

xbase::Status TodoTable::InstallFilter(const QString& expr) {
    if (!d_->area.IsOpen()) return d_->NotOpen();
    if (d_->walk.UpToDate(expr)) {
        // The rows are what a new walk would read: only the display is redone.
        d_->cache.clear();
        d_->ResetViews();
        return xbase::Status::Ok();
    }
    const ViewChange change(*this);
    return d_->area.Query(ToDbfText(expr));
}

void TodoTable::FollowEngineRecord() {
    if (d_->area.Eof()) {
        // Nothing at or after the sought key: past the last row.
        if (!d_->rows.Empty()) d_->SetCurrent(d_->rows.Size() - 1);
        d_->eof = true;
        return;
    }
    const int row = d_->walk.RowOfEngineRecord();
    if (row < 0) return;
    d_->SetCurrent(row);
}

void TodoTable::SetEngineBusy(bool busy) {
    d_->walk.SetEngineBusy(busy);
    if (!busy && d_->openCheck == Impl::OpenCheck::AfterFreeze && d_->ViewsFollow()) {
        d_->QueueOpenCheck();
    }
}

void TodoTable::CompleteRows() {
    d_->CompleteRows();
}

xbase::Status TodoTable::WalkFailure() const {
    return d_->walk.Failure();
}

}  // namespace store
