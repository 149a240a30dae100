#include "store/TaskTable.h"

#include <QFile>
#include <QFileInfo>

#include "store/RebuildTaskIndex.h"
#include "store/TaskLayout.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"
#include "xbase/WorkArea.h"

xbase::Status CreateTaskTable(const QString& directory) {
    const QString path = directory + QLatin1String(kTaskTableName);
    XBASE_RETURN_IF_ERROR(
        xbase::WorkArea::Create(QFile::encodeName(path).toStdString(), TaskFields()));
    if (!QFileInfo::exists(path)) {
        return xbase::Status::Error(path.toStdString() + ": not found after it was created");
    }
    return xbase::Status::Ok();
}

OpenResult OpenTaskTable(TodoTable& table, const MissingIndexRebuild& rebuild) {
    using Outcome = OpenResult::Outcome;
    const QString dir = table.DataDirectory();
    const QString path = dir + QLatin1String(kTaskTableName);
    Outcome success = Outcome::Opened;
    if (!QFileInfo::exists(path)) {
        const xbase::Status created = CreateTaskTable(dir);
        if (!created.ok()) {
            return {Outcome::CannotCreate, QString::fromStdString(created.message())};
        }
        success = Outcome::Created;
    }

    table.Close();
    table.SetExclusive(true);
    table.SetDatabaseName(dir);
    table.SetTableName(QString::fromLatin1(kTaskTableName));

    // The views see the table once, in its final order: reading the rows in
    // record number order first would be a wasted walk of the whole table.
    table.DisableControls();
    TodoApollo apollo(table);
    xbase::Status status = table.Open();
    // The engine names the structural index after the table: ERRAN.CDX.
    xbase::Status rebuilt;
    if (status.ok() && !QFileInfo::exists(apollo.IndexPath())) {
        rebuilt = rebuild ? rebuild(table) : RebuildTaskIndex(table, false);
    }
    if (status.ok()) {
        // Without the DATETIME tag the list would come out in the wrong order;
        // with it, a rebuild that failed only in restoring its settings is no
        // reason to refuse the table.
        const int order = apollo.TagArea(kDateTimeTag);
        if (order > 0) {
            status = apollo.SetOrder(order);
        } else if (!rebuilt.ok()) {
            status = rebuilt;
        } else {
            status =
                xbase::Status::Error(apollo.IndexPath().toStdString() + ": no tag " + kDateTimeTag);
        }
    }
    if (status.ok()) {
        apollo.SysProp(xbase::kSysPropAfterOpen, 3);
        table.First();
    }
    if (!status.ok()) table.Close();
    table.EnableControls();
    if (!status.ok()) return {Outcome::CannotOpen, QString::fromStdString(status.message())};
    return {success, QString()};
}
