#pragma once
// A work area: one open table (.DBF) with its memo file (.FPT) and its
// structural compound index (.CDX, same base name), plus the cursor state the
// rest of the program moves around in: current record, current order (tag),
// filter, and the deleted setting.
//
// Moves (GoTop, GoBottom, Skip, Seek) honour the current order, the filter and
// the deleted setting; Go reaches any record whatever the order or filter.
// RecordCount counts every record in the file, deleted ones included.
//
// Changes are buffered in the current record: Replace*, AppendBlank and Delete
// change the buffer, and the record is written (memo text first, then the
// record, then the header count for an appended record; the index is marked as
// changing before the record and its entries follow) by Commit, by any move,
// and by Close. A record is never made visible by the header count before its
// bytes are written.
//
// The table is opened exclusively with an open-file-description lock, so a
// second open of the same table, in this process or another, fails.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/Field.h"
#include "xbase/Status.h"

namespace xbase {

// The engine system property numbers the program sets. SetSysProp stores a
// value and SysProp reads it back; neither number has any effect on this
// engine.
inline constexpr int kSysPropBeforeFirstOpen = 1009;  // set to 0 once, before the first open
inline constexpr int kSysPropAfterOpen = 1303;        // set to 3 after every open

class WorkArea {
  public:
    WorkArea();
    ~WorkArea();  // closes (and so commits) an open table
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;

    // Creates an empty table (and its memo file when a field is 'M'); fails if
    // the file exists. The new table is not left open.
    static Status Create(const std::string& dbfPath, const std::vector<FieldSpec>& fields,
                         int memoBlockSize = 64);

    // Opens the table exclusively, with its memo file and, when it exists, its
    // structural index. The files are checked; a damaged file is an error and is
    // left untouched. The order is natural (0) and the cursor on the first record.
    // A pack that was interrupted is completed or undone first. An index that
    // does not match the table (damaged, interrupted while being written, or
    // missing the last record) is deleted so that the caller builds it again.
    Status Use(const std::string& dbfPath);
    void Close();
    bool isOpen() const;
    const std::string& path() const;

    // Field layout.
    int FieldCount() const;
    const std::vector<FieldInfo>& Fields() const;
    int FieldIndex(std::string_view name) const;  // case-insensitive; -1 when absent
    int RecordSize() const;                       // bytes, deletion flag included

    // Index and order. Orders count from 1 in tag-directory order; 0 is natural
    // (record number) order.
    int TagArea(std::string_view tagName) const;  // 0 when there is no such tag
    Status SetOrder(int order);
    int IndexOrder() const;
    std::string IndexPath() const;  // the structural .CDX path, open or not
    bool HasIndex() const;
    // Why the last Use deleted the structural index; empty when it did not.
    const std::string& DroppedIndexReason() const;
    // Closes the structural index so that its file can be deleted; order -> 0.
    Status CloseIndexes();
    // Builds one tag in the structural index, creating the file when missing.
    // `forExpr` may be empty. The tag is kept current from then on.
    Status IndexTag(const std::string& tagName, const std::string& keyExpr,
                    const std::string& forExpr, bool descending = false);
    // Removes deleted-marked records for good, memo texts included. New files are
    // written beside the old ones and swapped in only when complete. The index is
    // closed by a pack; build the tags again afterwards.
    Status Pack();
    void SetProgressHook(ProgressHook hook);  // an empty hook ends reporting

    // Filter: "" clears it.
    Status QueryTest(const std::string& expr) const;  // compiles only
    Status Query(const std::string& expr);
    const std::string& Filter() const;

    // Settings.
    void SetDeleted(bool hideDeleted);
    bool DeletedHidden() const;
    void SetSoftSeek(bool on);
    bool SoftSeek() const;
    // Engine system properties: accepted and stored, with no effect of their own.
    void SetSysProp(int code, int value);
    int SysProp(int code) const;  // 0 when never set

    // Navigation.
    // Seeks `key` in the current order (it matches the start of the key). On a
    // hit the record is current and the result is true. On a miss the result is
    // false; with soft seek on the next greater key is current (end of file when
    // none), with it off the cursor is at end of file.
    bool Seek(std::string_view key);
    uint32_t RecordCount() const;
    Status Go(uint32_t recno);  // 1..RecordCount
    uint32_t RecNo() const;     // RecordCount() + 1 at end of file
    Status GoTop();
    Status GoBottom();
    Status Skip(int64_t count = 1);
    bool Bof() const;
    bool Eof() const;
    bool IsDeleted() const;

    // Reading the current record (an empty result at end of file).
    std::string GetString(std::string_view field) const;      // as stored, padded
    std::string GetTrimString(std::string_view field) const;  // trailing blanks removed
    bool GetLogical(std::string_view field) const;            // blank reads as false
    std::string GetMemo(std::string_view field) const;        // empty when unreadable
    // The same, with a damaged memo (block or length past the end of the memo
    // file) reported as an error naming the file, record and field.
    Status GetMemo(std::string_view field, std::string* text) const;
    std::string_view RecordBytes() const;  // the current record buffer

    // Gives back the resident memory of the table and memo maps after a walk
    // over the whole table; the operating system's file cache keeps the pages.
    void ReleaseResidentPages();

    // Writing.
    Status AppendBlank();
    Status Replace(std::string_view field, std::string_view text);  // cut to width
    Status ReplaceLogical(std::string_view field, bool value);
    Status ReplaceMemo(std::string_view field, std::string_view text);
    Status Delete();
    Status Recall();
    // Writes the current record if it changed. The bytes go to the operating
    // system at once (no fdatasync: Close and Pack sync), so a posted record
    // survives the program dying. The index pages are written too unless the
    // index was written less than a second ago (records posted in quick
    // succession); then they follow at the next Commit or move after that, or
    // at Close. Until they are written the index file carries its
    // changes-in-progress mark, and a Use after an interruption drops the
    // index so that it is built again.
    Status Commit();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace xbase
