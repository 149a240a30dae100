#pragma once
// Readable failure messages for Qt strings and tasks in GoogleTest.

#include <QString>
#include <QStringList>
#include <ostream>

#include "store/Task.h"

void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QStringList& texts, std::ostream* out);
// In the namespace of Task, where GoogleTest's printer finds it.
namespace store {
void PrintTo(const Task& task, std::ostream* out);
}
