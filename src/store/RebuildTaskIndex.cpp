#include "store/RebuildTaskIndex.h"

#include "store/TaskLayout.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"

namespace store {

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

    if (succeeded(apollo.BeginIndexRebuild())) {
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
        // A partial index would open as if complete: only a whole one takes
        // the old one's place.
        if (succeeded(apollo.EndIndexRebuild(tagsBuilt)) && tagsBuilt) {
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

}  // namespace store
