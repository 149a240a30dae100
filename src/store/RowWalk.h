#pragma once
// The rows the task list shows, and the walk that reads them: the task
// table's records under the installed filter, in the engine's current order,
// as (key, record number) entries (RowList.h).
//
// The rows are read by one walk of the engine's order, in slices: the first
// slice (a screen's worth, and on to the place kept from before) at once, the
// rest from the event loop, so that the first screen of a large table shows
// without waiting for the whole walk. Until the walk ends the views know
// only the rows read when they last learnt the count (ViewRowCount); its end
// is told (Events::ended). Whatever needs the whole list reads the rest at
// once (Complete).
//
// In the orders whose keys the rows hold (Incremental: DATETIME, keys
// DATE+TIME, and record number order, no keys) a post or delete keeps the
// rows current in place (Rows, MarkChanged); in any other order the rows are
// dropped and read again, keeping the place (Drop, KeepRecord).
//
// The walk moves the engine's cursor: read the engine's current record
// before asking for rows.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "store/RowList.h"
#include "xbase/Status.h"

namespace xbase {
class WorkArea;
}

namespace store {

class RowWalk {
  public:
    // Told from inside whatever read the rows.
    struct Events {
        // A walk that went on after its first slice has read its last row.
        std::function<void()> ended;
        // The walk stopped at an index entry that leads nowhere (the index is
        // damaged); the rows hold what was read before.
        std::function<void(const xbase::Status& why)> failed;
    };

    // `context` ends the slices queued on the event loop when it goes.
    RowWalk(xbase::WorkArea& area, QObject* context, Events events);
    RowWalk(const RowWalk&) = delete;
    RowWalk& operator=(const RowWalk&) = delete;

    // The table was opened or closed: no rows, no place kept.
    void Reset();

    // Starts a walk when the rows are not read (and the table is open and
    // the engine not busy): reads the first slice, and on to the place kept.
    // Returns the row at that place (the first row without one; -1 for an
    // empty list) when it started one, nothing otherwise.
    std::optional<int> Ensure();
    // Reads the rest of a walk that goes on, now.
    void Complete();
    // Reads one more slice of a walk that goes on.
    void ReadMore();
    bool Valid() const;    // the rows are read, or being read
    bool Walking() const;  // the walk has not reached the end yet
    // The rows the views know of: while the walk goes on, those read when
    // they last learnt the count (Announce).
    int ViewRowCount() const;
    void Announce();
    // Why the last walk stopped before the end; OK when it did not.
    const xbase::Status& Failure() const;
    // While set, the rows are not read (the engine is inside a long operation).
    void SetEngineBusy(bool busy);
    bool EngineBusy() const;

    // Drops the rows, so that the next Ensure walks again, keeping the
    // place of `currentRow` (when it is a row and no place is kept yet).
    void Drop(int currentRow);
    // Keeps the place of record `recno` for the next walk, found by its
    // number (the rows' order cannot place it by key).
    void KeepRecord(uint32_t recno);
    void ForgetPlace();
    // Whether the rows are what a new walk under `filter` would read: read
    // with it, and not changed by a post or delete since.
    bool UpToDate(const QString& filter) const;

    // The rows, kept current by posts and deletes in the Incremental orders.
    RowList& Rows();
    const RowList& Rows() const;
    // A post or delete changed the rows since the walk.
    void MarkChanged();
    bool Incremental() const;
    bool Keyed() const;  // DATETIME order
    // The engine's current record's key in the rows' order.
    std::string KeyOfEngineRecord() const;
    // The row of `recno`, -1 when not listed; moves the engine's cursor.
    // REQUIRES: the whole list is read (Complete).
    int RowOf(uint32_t recno);
    // The row of the engine's current record (after a seek), or of the
    // record after its place when it is not listed; -1 when none.
    int RowOfEngineRecord() const;

  private:
    bool ReadSlice(int count);  // true when the walk has ended
    bool PlacePassed() const;
    int PlaceRow();  // the row at the place kept, which is then forgotten
    void ScheduleSlice();
    void SliceFromEventLoop(quint64 generation);
    void Finish();
    void Stop();

    xbase::WorkArea& area_;
    QObject* context_;
    Events events_;
    int dateOffset_ = -1;  // where DATE and TIME lie in a record
    int timeOffset_ = -1;

    RowList rows_;
    bool valid_ = false;
    bool changed_ = false;
    QString filter_;           // the filter the rows were read with
    bool keyed_ = false;       // DATETIME order: keys are DATE+TIME
    bool recnoOrder_ = false;  // record number order: keys are empty
    bool engineBusy_ = false;
    bool walking_ = false;
    int announced_ = 0;         // rows the views know of while walking
    uint32_t resumeRecNo_ = 0;  // the last record the walk read
    quint64 generation_ = 0;
    xbase::Status failure_;

    // Where the current record was before the rows were dropped.
    uint32_t placeRecNo_ = 0;
    std::string placeKey_;
    int placeOrder_ = -1;
    bool placeKept_ = false;
};

}  // namespace store
