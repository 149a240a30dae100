#include "store/TodoApollo.h"

#include <QFile>
#include <utility>

#include "store/DbfText.h"
#include "store/TodoTable.h"
#include "xbase/WorkArea.h"

namespace store {

TodoApollo::TodoApollo(TodoTable& table) : table_(table) {}

void TodoApollo::SysProp(int code, int value) {
    table_.WorkArea().SetSysProp(code, value);
}
int TodoApollo::SysPropValue(int code) const {
    return table_.WorkArea().SysProp(code);
}

void TodoApollo::SetDeleted(bool hideDeleted) {
    xbase::WorkArea& area = table_.WorkArea();
    if (area.DeletedHidden() == hideDeleted) return;
    if (!area.IsOpen()) {
        area.SetDeletedHidden(hideDeleted);
        return;
    }
    table_.BeginViewChange();
    area.SetDeletedHidden(hideDeleted);
    table_.EndViewChange(true);
}

bool TodoApollo::Deleted() const {
    return table_.WorkArea().DeletedHidden();
}

int TodoApollo::TagArea(const QString& tagName) const {
    return table_.WorkArea().TagArea(tagName.toStdString());
}

xbase::Status TodoApollo::SetOrder(int order) {
    xbase::WorkArea& area = table_.WorkArea();
    if (area.IsOpen() && area.Order() == order) return xbase::Status::Ok();
    table_.BeginViewChange();
    const xbase::Status status = area.SetOrder(order);
    table_.EndViewChange(true);
    return status;
}

int TodoApollo::IndexOrd() const {
    return table_.WorkArea().Order();
}

xbase::Status TodoApollo::Query(const QString& expr) {
    return table_.InstallFilter(expr);
}

QString TodoApollo::DBFilter() const {
    return FromDbfText(table_.WorkArea().Filter());
}

void TodoApollo::SetSoftSeek(bool on) {
    table_.WorkArea().SetSoftSeek(on);
}

xbase::Status TodoApollo::Seek(const QString& key, bool* found) {
    if (found) *found = false;
    xbase::WorkArea& area = table_.WorkArea();
    if (!area.IsOpen()) {
        return xbase::Status::Error((table_.DatabaseName() + table_.TableName()).toStdString() +
                                    ": the task table is not open");
    }
    // A change the engine still holds (a post whose write failed) is written
    // first: its failure is an error, not a key that was not found.
    XBASE_RETURN_IF_ERROR(area.Commit());
    // The rows must be read before the seek: reading them moves the engine.
    table_.CompleteRows();
    // A seek that could not look (an index that cannot be read) moves no
    // row: the list stays where it was.
    XBASE_RETURN_IF_ERROR(area.Seek(ToDbfText(key), found));
    table_.FollowEngineRecord();
    return xbase::Status::Ok();
}

uint32_t TodoApollo::RecCount() const {
    return table_.WorkArea().RecordCount();
}

xbase::Status TodoApollo::Go(uint32_t recno) {
    return table_.GotoRecNo(recno);
}

uint32_t TodoApollo::RecNo() const {
    return table_.RecNo();
}

QString TodoApollo::IndexPath() const {
    return QFile::decodeName(QByteArray::fromStdString(table_.WorkArea().IndexPath()));
}

xbase::Status TodoApollo::BeginIndexRebuild() {
    table_.BeginViewChange();
    const xbase::Status status = table_.WorkArea().BeginIndexRebuild();
    table_.EndViewChange(true);
    return status;
}

xbase::Status TodoApollo::EndIndexRebuild(bool keep) {
    table_.BeginViewChange();
    table_.SetEngineBusy(true);
    const xbase::Status status = table_.WorkArea().EndIndexRebuild(keep);
    table_.SetEngineBusy(false);
    table_.EndViewChange(true);
    return status;
}

xbase::Status TodoApollo::IndexTag(const QString& tagName, const QString& keyExpr,
                                   const QString& condition) {
    table_.BeginViewChange();
    table_.SetEngineBusy(true);
    const xbase::Status status = table_.WorkArea().IndexTag(
        tagName.toStdString(), ToDbfText(keyExpr), ToDbfText(condition), false);
    table_.SetEngineBusy(false);
    table_.EndViewChange(true);
    return status;
}

xbase::Status TodoApollo::CheckTrustedOpen() {
    xbase::WorkArea& area = table_.WorkArea();
    const bool hadIndex = area.HasIndex();
    const xbase::Status checked = area.CheckTrustedOpen();
    if (hadIndex && !area.HasIndex()) {
        table_.BeginViewChange();
        table_.EndViewChange(true);
    }
    return checked;
}

xbase::Status TodoApollo::Pack() {
    table_.BeginViewChange();
    table_.SetEngineBusy(true);
    const xbase::Status status = table_.WorkArea().Pack();
    table_.SetEngineBusy(false);
    // Record numbers have changed: the old current record means nothing now.
    table_.EndViewChange(false);
    return status;
}

void TodoApollo::SetGaugeHook(std::function<void(int percent)> hook) {
    table_.WorkArea().SetProgressHook(std::move(hook));
}

}  // namespace store
