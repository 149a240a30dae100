#include "store/RowWalk.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

#include "store/DbfText.h"
#include "store/TaskLayout.h"
#include "xbase/WorkArea.h"

namespace store {

namespace {

// Rows read before the first screen shows, and per turn of the event loop.
constexpr int kFirstSlice = 500;
constexpr int kSlice = 40000;

}  // namespace

RowWalk::RowWalk(xbase::WorkArea& area, QObject* context, Events events)
    : area_(area), context_(context), events_(std::move(events)) {}

void RowWalk::Reset() {
    Stop();
    rows_.Clear(0);
    valid_ = false;
    ForgetPlace();
    dateOffset_ = timeOffset_ = -1;
    if (!area_.IsOpen()) return;
    const auto& fields = area_.Fields();
    const int date = area_.FieldIndex(kDateField);
    const int time = area_.FieldIndex(kTimeField);
    if (date >= 0) dateOffset_ = fields[size_t(date)].offset;
    if (time >= 0) timeOffset_ = fields[size_t(time)].offset;
}

std::optional<int> RowWalk::Ensure() {
    if (valid_ || engineBusy_ || !area_.IsOpen()) return std::nullopt;
    Stop();
    const int order = area_.Order();
    keyed_ =
        order != 0 && order == area_.TagArea(kDateTimeTag) && dateOffset_ > 0 && timeOffset_ > 0;
    recnoOrder_ = order == 0;
    rows_.Clear(keyed_ ? kDateWidth + kTimeWidth : 0);
    valid_ = true;
    changed_ = false;
    filter_ = FromDbfText(area_.Filter());
    failure_ = xbase::Status::Ok();
    walking_ = true;
    resumeRecNo_ = 0;
    bool ended = ReadSlice(kFirstSlice);
    while (!ended && placeKept_ && !PlacePassed()) ended = ReadSlice(kSlice);
    walking_ = !ended;
    const int row = PlaceRow();
    announced_ = rows_.Size();
    if (walking_) ScheduleSlice();
    return row;
}

void RowWalk::Complete() {
    if (!walking_) return;
    while (!ReadSlice(std::numeric_limits<int>::max())) {
    }
    Finish();
}

void RowWalk::ReadMore() {
    if (walking_ && ReadSlice(kSlice)) Finish();
}

bool RowWalk::Valid() const {
    return valid_;
}

bool RowWalk::Walking() const {
    return walking_;
}

int RowWalk::ViewRowCount() const {
    return walking_ ? announced_ : rows_.Size();
}

void RowWalk::Announce() {
    announced_ = rows_.Size();
}

const xbase::Status& RowWalk::Failure() const {
    return failure_;
}

void RowWalk::SetEngineBusy(bool busy) {
    engineBusy_ = busy;
}

bool RowWalk::EngineBusy() const {
    return engineBusy_;
}

void RowWalk::Drop(int currentRow) {
    if (valid_ && currentRow >= 0 && !placeKept_) {
        placeKept_ = true;
        placeRecNo_ = rows_.RecNoAt(currentRow);
        placeKey_ = std::string(rows_.KeyAt(currentRow));
        placeOrder_ = area_.Order();
    }
    Stop();
    valid_ = false;
}

void RowWalk::KeepRecord(uint32_t recno) {
    placeKept_ = true;
    placeRecNo_ = recno;
    placeKey_.clear();
    placeOrder_ = -1;
}

void RowWalk::ForgetPlace() {
    placeKept_ = false;
    placeRecNo_ = 0;
}

bool RowWalk::UpToDate(const QString& filter) const {
    return valid_ && !changed_ && filter == filter_ && FromDbfText(area_.Filter()) == filter;
}

RowList& RowWalk::Rows() {
    return rows_;
}

const RowList& RowWalk::Rows() const {
    return rows_;
}

void RowWalk::MarkChanged() {
    changed_ = true;
}

bool RowWalk::Incremental() const {
    return keyed_ || recnoOrder_;
}

bool RowWalk::Keyed() const {
    return keyed_;
}

std::string RowWalk::KeyOfEngineRecord() const {
    if (!keyed_) return std::string();
    const std::string_view record = area_.RecordBytes();
    if (record.size() <
        static_cast<std::size_t>(std::max(dateOffset_ + kDateWidth, timeOffset_ + kTimeWidth))) {
        return std::string(kDateWidth + kTimeWidth, ' ');
    }
    std::string key(record.substr(dateOffset_, kDateWidth));
    key.append(record.substr(timeOffset_, kTimeWidth));
    return key;
}

int RowWalk::RowOf(uint32_t recno) {
    if (!valid_ || recno == 0) return -1;
    if (keyed_) {
        if (!area_.Go(recno).ok()) return -1;
        return rows_.Find(KeyOfEngineRecord(), recno);
    }
    if (recnoOrder_) return rows_.Find(std::string_view(), recno);
    return rows_.FindByScan(recno);
}

int RowWalk::RowOfEngineRecord() const {
    const uint32_t recno = area_.RecNo();
    const std::string key = KeyOfEngineRecord();
    int row = Incremental() ? rows_.Find(key, recno) : rows_.FindByScan(recno);
    if (row < 0 && Incremental()) row = std::min(rows_.LowerBound(key, recno), rows_.Size() - 1);
    return row;
}

bool RowWalk::ReadSlice(int count) {
    if (!walking_) return true;
    // Other reads move the engine between slices: go back to the last record
    // read and step on from its place in the order.
    xbase::Status status = resumeRecNo_ == 0 ? area_.GoTop() : area_.Go(resumeRecNo_);
    if (status.ok() && resumeRecNo_ != 0) status = area_.Skip(1);
    int read = 0;
    while (status.ok() && !area_.Eof()) {
        resumeRecNo_ = area_.RecNo();
        rows_.PushBack(KeyOfEngineRecord(), resumeRecNo_);
        if (++read >= count) return false;
        status = area_.Skip(1);
    }
    if (!status.ok() && failure_.ok()) {
        // A damaged index: the rows read so far are not the list, and the
        // owner of the views hears of it (and rebuilds the index).
        failure_ = status;
        if (events_.failed) events_.failed(status);
    }
    return true;
}

bool RowWalk::PlacePassed() const {
    if (rows_.Empty() || !Incremental() || placeOrder_ != area_.Order() ||
        placeKey_.size() != static_cast<std::size_t>(rows_.KeyWidth())) {
        return false;  // only the whole list can tell
    }
    const int last = rows_.Size() - 1;
    const int cmp = rows_.KeyAt(last).compare(placeKey_);
    return cmp > 0 || (cmp == 0 && rows_.RecNoAt(last) >= placeRecNo_);
}

int RowWalk::PlaceRow() {
    int row = 0;
    if (placeKept_ && placeRecNo_ != 0) {
        const bool sameOrder = placeOrder_ == area_.Order();
        if (Incremental() && sameOrder &&
            placeKey_.size() == static_cast<std::size_t>(rows_.KeyWidth())) {
            row = rows_.LowerBound(placeKey_, placeRecNo_);
        } else {
            row = rows_.FindByScan(placeRecNo_);
            if (row < 0) row = 0;
        }
    }
    ForgetPlace();
    return rows_.Empty() ? -1 : std::min(row, rows_.Size() - 1);
}

void RowWalk::ScheduleSlice() {
    if (!QCoreApplication::instance()) return;  // the rest is read when needed
    const quint64 generation = generation_;
    QTimer::singleShot(0, context_, [this, generation] { SliceFromEventLoop(generation); });
}

void RowWalk::SliceFromEventLoop(quint64 generation) {
    if (generation != generation_ || !walking_ || !valid_ || engineBusy_) return;
    if (ReadSlice(kSlice)) {
        Finish();
    } else {
        ScheduleSlice();
    }
}

void RowWalk::Finish() {
    walking_ = false;
    // A walk touches every record of the mapped table; the rows only need the
    // few on screen, so the rest need not stay in this process's memory.
    area_.ReleaseResidentPages();
    ++generation_;
    if (events_.ended) events_.ended();
}

void RowWalk::Stop() {
    walking_ = false;
    ++generation_;
}

}  // namespace store
