#include "app/OpenTaskTableInteractive.h"

#include <QStringList>
#include <utility>

#include "app/TRebuildInd.h"
#include "store/TaskTable.h"
#include "ui/MessageBoxes.h"

namespace {

const char* const kUnableToCreate = "Unable to open or create ERRAN.DBF";
const char* const kUnableToOpen = "We were unable to open the Todo file: ERRAN.DBF";

}  // namespace

bool OpenTaskTableInteractive(store::TodoTable& table, store::TodoTable::IndexMender mender) {
    const store::OpenResult result = store::OpenTaskTable(
        table, [](store::TodoTable& t) { return RunIndexRebuild(t, false); }, std::move(mender));
    switch (result.outcome) {
        case store::OpenResult::Outcome::Created:
        case store::OpenResult::Outcome::Opened:
            // What the open mended in the index is worth a word: a tag another
            // program added is gone, or the list was rebuilt after damage.
            if (!result.notices.isEmpty()) InfoBox(result.notices.join(QLatin1Char('\n')));
            return true;
        case store::OpenResult::Outcome::CannotCreate:
            PlainMessageBox(QString::fromLatin1(kUnableToCreate));
            return false;
        case store::OpenResult::Outcome::CannotOpen:
            // A file the user must move first is named before the failure.
            if (!result.notices.isEmpty()) InfoBox(result.notices.join(QLatin1Char('\n')));
            InfoBox(QString::fromLatin1(kUnableToOpen));
            return false;
    }
    return false;
}
