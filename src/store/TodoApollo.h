#pragma once
// Engine operations on the task table's work area, for the windows that need
// more than the dataset moves of TodoTable: order by tag, filter, seek, record
// numbers, index tags, pack and progress reports.
//
// TodoApollo holds no state of its own: it works on the work area that its
// TodoTable owns, so any number of them may exist for one table. Operations
// that change what the table presents (order, filter, deleted setting, pack,
// index changes, seek, go) keep the table's row list and current record in
// step and notify its views (unless the views are frozen with
// DisableControls, in which case one reset follows EnableControls).

#include <QString>
#include <cstdint>
#include <functional>

#include "xbase/Status.h"

namespace store {

class TodoTable;

// The engine system property numbers the program sets with SysProp. The
// engine stores a value and SysPropValue reads it back; neither number has
// any effect of its own.
inline constexpr int kSysPropBeforeFirstOpen = 1009;  // set to 0 once, before the first open
inline constexpr int kSysPropAfterOpen = 1303;        // set to 3 after every open

class TodoApollo {
  public:
    explicit TodoApollo(TodoTable& table);

    TodoTable& Table() const { return table_; }

    // Engine system properties: stored, no effect of their own.
    void SysProp(int code, int value);
    int SysPropValue(int code) const;

    // True hides deleted-marked records from every move. Kept across opens.
    void SetDeleted(bool hideDeleted);
    bool Deleted() const;

    // Order: the number of the tag named `tagName` (0 when absent), the
    // current order, and making an order current (0 = record number order).
    int TagArea(const QString& tagName) const;
    xbase::Status SetOrder(int order);
    int IndexOrd() const;

    // Filter. Query installs `expr` ("" clears the filter) after compiling
    // it (an expression that does not compile is an error, and the filter
    // stays as it was) and re-reads the listed records; the current record
    // stays current when still listed, else the one following its place
    // becomes current. DBFilter is the installed text.
    xbase::Status Query(const QString& expr);
    QString DBFilter() const;

    // Seek in the current order: `key` matches the start of the key. `found`,
    // when given, tells whether it did; on a hit (and, with soft seek on, on a
    // miss that found a greater key) that record becomes the table's current
    // record. A miss is no error. A closed table, a pending change whose
    // write fails, and an index that cannot be read or leads to a record that
    // does not exist (the message names the index) are errors, and the
    // current record stays current.
    void SetSoftSeek(bool on);
    xbase::Status Seek(const QString& key, bool* found = nullptr);

    // Every record in the file, deleted and filtered ones included.
    uint32_t RecCount() const;
    // Makes record `recno` current (it must be listed). Fails otherwise.
    xbase::Status Go(uint32_t recno);
    // The current record's number; RecCount() + 1 when there is none.
    uint32_t RecNo() const;

    // Index maintenance for the rebuild job; the table must be open.
    // Path of the table's structural index file (ERRAN.CDX).
    QString IndexPath() const;
    // Starts building a new index beside the old one, which stays until the
    // new one is whole; order -> 0. EndIndexRebuild(true) puts the new one
    // in its place, EndIndexRebuild(false) drops it and opens the old one
    // again (unless a pack removed it). See xbase::WorkArea.
    xbase::Status BeginIndexRebuild();
    xbase::Status EndIndexRebuild(bool keep);
    // Builds one ascending tag in the structural index (creating the file when
    // missing); `condition` may be empty.
    xbase::Status IndexTag(const QString& tagName, const QString& keyExpr,
                           const QString& condition);
    // Runs the checks a trusted open left out (xbase::WorkArea::
    // CheckTrustedOpen); an index they drop takes its order with it, and the
    // rows are read again in record number order.
    xbase::Status CheckTrustedOpen();
    // Removes deleted-marked records for good; the index describing them is
    // removed by it (a pack that fails keeps both).
    xbase::Status Pack();
    // Receives the percentage (1 to 100) of a running Pack or IndexTag; an
    // empty function ends the reports.
    void SetGaugeHook(std::function<void(int percent)> hook);

  private:
    TodoTable& table_;
};

}  // namespace store
