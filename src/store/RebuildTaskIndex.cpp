#include "store/RebuildTaskIndex.h"

#include <QFile>

#include "store/TaskLayout.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"

xbase::Status RebuildTaskIndex(TodoTable& table, bool packAlso, const RebuildListener& listener) {
    TodoApollo apollo(table);
    xbase::Status failure;
    auto succeeded = [&failure](const xbase::Status& status) {
        if (!status.ok() && failure.ok()) failure = status;
        return status.ok();
    };
    auto startPhase = [&](RebuildPhase phase) {
        if (listener.phaseStarted) listener.phaseStarted(phase);
        apollo.SetGaugeHook(listener.progress);
    };

    table.DisableControls();
    apollo.SetDeleted(false);
    const QString savedFilter = apollo.DBFilter();
    succeeded(apollo.Query(QString()));
    const int savedOrder = apollo.IndexOrd();

    const QString indexPath = apollo.IndexPath();
    bool indexGone = succeeded(apollo.CloseIndexes());
    if (indexGone && QFile::exists(indexPath) && !QFile::remove(indexPath)) {
        indexGone = false;
        succeeded(xbase::Status::Error("Unable to delete " + indexPath.toStdString()));
    }

    // Tags built into a surviving file would sit beside the old ones.
    if (indexGone) {
        if (packAlso) {
            startPhase(RebuildPhase::Packing);
            succeeded(apollo.Pack());
            apollo.SetGaugeHook({});
        }

        startPhase(RebuildPhase::Indexing);
        bool tagsBuilt = true;
        for (const TaskTag& tag : kTaskTags) {
            if (!succeeded(apollo.IndexTag(tag.name, tag.key, tag.condition))) {
                tagsBuilt = false;
                break;
            }
        }
        if (!tagsBuilt) {
            // A partial index would open as if complete; without the file the
            // next open of the table builds it again.
            apollo.CloseIndexes();
            QFile::remove(indexPath);
        } else {
            succeeded(apollo.SetOrder(apollo.TagArea(kDateTimeTag)));
        }
    }
    apollo.SetDeleted(true);
    apollo.SetGaugeHook({});

    succeeded(apollo.Query(savedFilter));
    succeeded(apollo.SetOrder(savedOrder));
    table.EnableControls();
    return failure;
}
