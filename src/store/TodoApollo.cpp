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
    const TodoTable::ViewChange change(table_);
    area.SetDeletedHidden(hideDeleted);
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
    const TodoTable::ViewChange change(table_);
    return area.SetOrder(order);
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
    if (!area.IsOpen()) return table_.NotOpen();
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
    const TodoTable::ViewChange change(table_);
    return table_.WorkArea().BeginIndexRebuild();
}

xbase::Status TodoApollo::EndIndexRebuild(bool keep) {
    const TodoTable::ViewChange change(table_, TodoTable::ViewChange::Engine::Busy);
    return table_.WorkArea().EndIndexRebuild(keep);
}

xbase::Status TodoApollo::IndexTag(const QString& tagName, const QString& keyExpr,
                                   const QString& condition) {
    const TodoTable::ViewChange change(table_, TodoTable::ViewChange::Engine::Busy);
    return table_.WorkArea().IndexTag(tagName.toStdString(), ToDbfText(keyExpr),
                                      ToDbfText(condition), false);
}

xbase::Status TodoApollo::CheckTrustedOpen() {
    xbase::WorkArea& area = table_.WorkArea();
    const bool hadIndex = area.HasIndex();
    const xbase::Status checked = area.CheckTrustedOpen();
    if (hadIndex && !area.HasIndex()) table_.Refresh();
    return checked;
}

xbase::Status TodoApollo::Pack() {
    TodoTable::ViewChange change(table_, TodoTable::ViewChange::Engine::Busy);
    // Record numbers change: the old current record will mean nothing.
    change.ForgetPlace();
    return table_.WorkArea().Pack();
}

void TodoApollo::SetGaugeHook(std::function<void(int percent)> hook) {
    table_.WorkArea().SetProgressHook(std::move(hook));
}

}  // namespace store
