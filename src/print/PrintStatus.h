#pragma once
// The result of a printing step that can fail: success, or a message that
// names what failed (the printer, the file).

#include <QString>

namespace print {

struct PrintStatus {
    static PrintStatus Ok() { return {}; }
    static PrintStatus Error(const QString& message) { return {false, message}; }

    bool ok = true;
    QString message;  // empty on success
};

}  // namespace print
