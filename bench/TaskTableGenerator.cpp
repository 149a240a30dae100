#include "TaskTableGenerator.h"

#include <QFile>
#include <cstdio>
#include <random>
#include <string>

#include "store/TaskLayout.h"
#include "xbase/WorkArea.h"

bool GenerateTaskTable(const QString& dir, int records) {
    const std::string path = QFile::encodeName(dir + "ERRAN.DBF").toStdString();
    if (!xbase::WorkArea::Create(path, store::TaskFields()).ok()) return false;
    xbase::WorkArea area;
    if (!area.Use(path).ok()) return false;
    std::mt19937 random(1);
    char date[9];
    char time[6];
    for (int i = 0; i < records; ++i) {
        if (!area.AppendBlank().ok()) return false;
        if (random() % 20 != 0) {
            std::snprintf(date, sizeof date, "%04d%02d%02d", 1990 + static_cast<int>(random() % 40),
                          1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
            if (!area.Replace(store::kDateField, date).ok()) return false;
        }
        if (random() % 3 != 0) {
            std::snprintf(time, sizeof time, "%02d:%02d", static_cast<int>(random() % 24),
                          static_cast<int>(random() % 60));
            if (!area.Replace(store::kTimeField, time).ok()) return false;
        }
        if (!area.Replace(store::kDescriptField, "Task number " + std::to_string(i)).ok())
            return false;
        if (!area.Replace(store::kKeysField, random() % 2 ? "home,garden" : "work").ok())
            return false;
        if (random() % 4 == 0)
            if (!area.ReplaceLogical(store::kDoneField, true).ok()) return false;
        if (random() % 50 == 0)
            if (!area.ReplaceMemo(store::kNoteField, "A note\r\nof two lines").ok()) return false;
    }
    if (!area.Commit().ok()) return false;
    for (const store::TaskTag& tag : store::kTaskTags) {
        if (!area.IndexTag(tag.name, tag.key, tag.condition).ok()) return false;
    }
    area.Close();
    return true;
}
