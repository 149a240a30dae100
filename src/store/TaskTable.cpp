#include "store/TaskTable.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <utility>

#include "store/RebuildTaskIndex.h"
#include "store/TaskLayout.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"
#include "xbase/WorkArea.h"

namespace store {

xbase::Status CreateTaskTable(const QString& directory) {
    const QString path = directory + QLatin1String(kTaskTableName);
    XBASE_RETURN_IF_ERROR(
        xbase::WorkArea::Create(QFile::encodeName(path).toStdString(), TaskFields()));
    if (!QFileInfo::exists(path)) {
        return xbase::Status::Error(path.toStdString() + ": not found after it was created");
    }
    return xbase::Status::Ok();
}

xbase::Status TaskTableExists(const QString& directory, bool* exists) {
    std::string found;
    XBASE_RETURN_IF_ERROR(xbase::WorkArea::FindTable(QFile::encodeName(directory).toStdString(),
                                                     kTaskTableName, &found));
    *exists = !found.empty();
    return xbase::Status::Ok();
}

namespace {

QString FileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// What the open found wrong with the table and its index and mended, for the
// user.
QStringList IndexNotices(const xbase::IndexReport& report, const QString& tableName,
                         const QString& indexName, const QString& memoName) {
    QStringList notices;
    if (report.mendedDeletionFlags == 1) {
        notices << QStringLiteral(
                       "%1: a damaged deletion mark (neither blank nor \"*\") was "
                       "found on a task; it is kept as not deleted.")
                       .arg(tableName);
    } else if (report.mendedDeletionFlags > 1) {
        notices << QStringLiteral(
                       "%1: damaged deletion marks (neither blank nor \"*\") were "
                       "found on %2 tasks; they are kept as not deleted.")
                       .arg(tableName)
                       .arg(report.mendedDeletionFlags);
    }
    if (!report.droppedReason.empty()) {
        notices << QStringLiteral("%1 could not be trusted (%2); it has been rebuilt.")
                       .arg(indexName, QString::fromStdString(report.droppedReason));
    }
    for (const xbase::IndexReport::DroppedTag& tag : report.droppedTags) {
        notices << QStringLiteral("The index tag %1 was removed from %2: %3.")
                       .arg(QString::fromStdString(tag.name), indexName,
                            QString::fromStdString(tag.reason));
    }
    if (report.unreadableNotes > 0 || report.doubtfulNotes > 0) {
        QStringList counts;
        if (report.unreadableNotes == 1) counts << QStringLiteral("1 note cannot be read");
        if (report.unreadableNotes > 1) {
            counts << QStringLiteral("%1 notes cannot be read").arg(report.unreadableNotes);
        }
        if (report.doubtfulNotes == 1)
            counts << QStringLiteral("1 note may belong to another task");
        if (report.doubtfulNotes > 1) {
            counts
                << QStringLiteral("%1 notes may belong to other tasks").arg(report.doubtfulNotes);
        }
        notices << QStringLiteral(
                       "%1, the file of the notes, does not match %2 (was one of them put back "
                       "from another day?): %3. They are not shown as the tasks' notes; a note "
                       "typed again in the task editor is kept.")
                       .arg(memoName, tableName, counts.join(QStringLiteral(", and ")));
    }
    return notices;
}

// The notes file's name, as the engine found it.
QString MemoName(const xbase::WorkArea& area) {
    return FileName(QFile::decodeName(QByteArray::fromStdString(area.MemoPath())));
}

}  // namespace

OpenResult OpenTaskTable(TodoTable& table, const MissingIndexRebuild& rebuild,
                         TodoTable::IndexMender mender) {
    using Outcome = OpenResult::Outcome;
    const QString dir = table.DataDirectory();
    // A table copied from another system may be named in any case; a new one
    // is named in upper case. Two names that differ only in case are refused.
    std::string found;
    const xbase::Status lookup =
        xbase::WorkArea::FindTable(QFile::encodeName(dir).toStdString(), kTaskTableName, &found);
    if (!lookup.ok()) return {Outcome::CannotOpen, QString::fromStdString(lookup.message()), {}};
    QString tableName = QFile::decodeName(QByteArray::fromStdString(found)).section('/', -1);
    Outcome success = Outcome::Opened;
    if (found.empty()) {
        const xbase::Status created = CreateTaskTable(dir);
        if (!created.ok()) {
            return {Outcome::CannotCreate, QString::fromStdString(created.message()), {}};
        }
        tableName = QString::fromLatin1(kTaskTableName);
        success = Outcome::Created;
    }

    table.Close();
    table.SetDatabaseName(dir);
    table.SetTableName(tableName);
    if (!mender) {
        mender = [](TodoTable& t, const xbase::Status&) { return RebuildTaskIndex(t, false); };
    }
    table.SetIndexMender(std::move(mender));
    table.SetOpenChecks([rebuild](TodoTable& t) { return CheckTrustedOpen(t, rebuild); });

    // The views see the table once, in its final order: reading the rows in
    // record number order first would be a wasted walk of the whole table.
    table.DisableControls();
    TodoApollo apollo(table);
    QStringList notices;
    auto runRebuild = [&] { return rebuild ? rebuild(table) : RebuildTaskIndex(table, false); };
    xbase::Status status = table.Open();
    xbase::Status rebuilt;
    if (status.ok()) {
        const xbase::WorkArea& area = table.WorkArea();
        const QString indexName = FileName(apollo.IndexPath());
        notices = IndexNotices(area.IndexState(), tableName, indexName, MemoName(area));
        // A missing index, or one without all the task tags (a build that
        // was stopped, another program's index), is built again.
        if (!area.HasIndex() || !area.IndexState().missingTags.empty()) {
            if (area.HasIndex()) {
                notices
                    << QStringLiteral("%1 lacked index tags; it has been rebuilt.").arg(indexName);
            }
            rebuilt = runRebuild();
        }
    }
    auto selectOrder = [&] {
        // Without the DATETIME tag the list would come out in the wrong order;
        // with it, a rebuild that failed only in restoring its settings is no
        // reason to refuse the table.
        const int order = apollo.TagArea(kDateTimeTag);
        if (order > 0) return apollo.SetOrder(order);
        if (!rebuilt.ok()) return rebuilt;
        return xbase::Status::Error(apollo.IndexPath().toStdString() + ": no tag " + kDateTimeTag);
    };
    if (status.ok()) status = selectOrder();
    if (status.ok()) {
        table.First();
        // The first rows are read now: an index entry leading nowhere means
        // a damaged index, which is built again rather than listing part of
        // the tasks.
        const xbase::Status walk = table.WalkFailure();
        if (!walk.ok()) {
            notices << QStringLiteral("%1 is damaged (%2); it has been rebuilt.")
                           .arg(FileName(apollo.IndexPath()),
                                QString::fromStdString(walk.message()));
            rebuilt = runRebuild();
            status = selectOrder();
            if (status.ok()) {
                table.First();
                status = table.WalkFailure();
            }
        }
    }
    if (status.ok()) apollo.SysProp(kSysPropAfterOpen, 3);
    if (!status.ok()) table.Close();
    table.EnableControls();
    if (!status.ok()) {
        const QString message = QString::fromStdString(status.message());
        // A file the user must move before the table can open is named.
        return {Outcome::CannotOpen, message,
                status.isNotOurFile() ? QStringList(message) : QStringList(), status.isInUse()};
    }
    return {success, QString(), notices};
}

QStringList CheckTrustedOpen(TodoTable& table, const MissingIndexRebuild& rebuild) {
    xbase::WorkArea& area = table.WorkArea();
    if (!table.Active() || !area.IndexState().trustedAsClosed) return {};
    TodoApollo apollo(table);
    const QString tableName = table.TableName();
    const QString indexName = FileName(apollo.IndexPath());
    const xbase::Status checked = apollo.CheckTrustedOpen();
    if (!checked.ok()) {
        return {QStringLiteral("%1 could not be checked against %2: %3")
                    .arg(indexName, tableName, QString::fromStdString(checked.message()))};
    }
    // The memo file was told of at the open.
    xbase::IndexReport found = area.IndexState();
    found.unreadableNotes = found.doubtfulNotes = 0;
    QStringList notices = IndexNotices(found, tableName, indexName, MemoName(area));
    if (!area.HasIndex()) {
        const xbase::Status rebuilt = rebuild ? rebuild(table) : RebuildTaskIndex(table, false);
        const int order = apollo.TagArea(kDateTimeTag);
        const xbase::Status ordered =
            order > 0 ? apollo.SetOrder(order)
                      : (rebuilt.ok() ? xbase::Status::Error("no tag " + std::string(kDateTimeTag))
                                      : rebuilt);
        if (!ordered.ok()) {
            notices << QStringLiteral(
                           "%1 could not be rebuilt: %2; Rebuild Indexes on the File "
                           "menu may mend it.")
                           .arg(indexName, QString::fromStdString(ordered.message()));
        }
    }
    return notices;
}

}  // namespace store
