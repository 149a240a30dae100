#include "store/TaskTable.h"

#include <QFile>
#include <QFileInfo>

#include "store/Helpers.h"
#include "store/TRebuildInd.h"
#include "store/TaskLayout.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"
#include "xbase/WorkArea.h"

namespace {

const char* const kUnableToCreate = "Unable to open or create ERRAN.DBF";
const char* const kUnableToOpen = "We were unable to open the Todo file: ERRAN.DBF";

}  // namespace

bool CreateTaskTable(const QString& directory) {
    const QString path = directory + QLatin1String(kTaskTableName);
    const xbase::Status status =
        xbase::WorkArea::Create(QFile::encodeName(path).toStdString(), TaskFields());
    return status.ok() && QFileInfo::exists(path);
}

bool OpenTaskTable(TodoTable& table) {
    const QString dir = table.DataDirectory();
    const QString path = dir + QLatin1String(kTaskTableName);
    if (!QFileInfo::exists(path) && !CreateTaskTable(dir)) {
        PlainMessageBox(QString::fromLatin1(kUnableToCreate));
        return false;
    }

    table.Close();
    table.SetExclusive(true);
    table.SetDatabaseName(dir);
    table.SetTableName(QString::fromLatin1(kTaskTableName));

    // The views see the table once, in its final order: reading the rows in
    // record number order first would be a wasted walk of the whole table.
    table.DisableControls();
    TodoApollo apollo(table);
    bool opened = table.Open().ok();
    // The engine names the structural index after the table: ERRAN.CDX.
    if (opened && !QFileInfo::exists(apollo.IndexPath())) {
        RunIndexRebuild(table, false);
    }
    if (opened) {
        // Without the DATETIME tag the list would come out in the wrong order.
        const int order = apollo.TagArea(QStringLiteral("DATETIME"));
        opened = order > 0 && apollo.SetOrder(order).ok();
    }
    if (opened) {
        apollo.SysProp(1303, 3);
        table.First();
    }
    if (!opened) table.Close();
    table.EnableControls();
    if (!opened) {
        InfoBox(QString::fromLatin1(kUnableToOpen));
        return false;
    }
    return true;
}
