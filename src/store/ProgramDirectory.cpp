#include "store/ProgramDirectory.h"

#include <QCoreApplication>
#include <QDir>

namespace store {

QString ProgramDirectory() {
    QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

}  // namespace store
