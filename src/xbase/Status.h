#pragma once
// The result of an engine operation: OK, or an error with a message that names
// the file and what was wrong. Errors are values; nothing in the engine throws.

#include <string>
#include <utility>

namespace xbase {

class Status {
  public:
    Status() = default;
    static Status Ok() { return Status(); }
    static Status Error(std::string message) { return Status(std::move(message)); }
    // An error the system reported for a file that may well be sound
    // (permission denied, an I/O error, no space, too many open files), as
    // opposed to a fault found in a file's contents.
    static Status IoError(std::string message) {
        Status s(std::move(message));
        s.io_ = true;
        return s;
    }

    bool ok() const { return !failed_; }
    bool isIoError() const { return io_; }
    explicit operator bool() const { return ok(); }
    const std::string& message() const { return message_; }

  private:
    explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}
    bool failed_ = false;
    bool io_ = false;
    std::string message_;
};

// Returns from the enclosing function when `expr` yields an error status.
#define XBASE_RETURN_IF_ERROR(expr)        \
    do {                                   \
        ::xbase::Status status_ = (expr);  \
        if (!status_.ok()) return status_; \
    } while (0)

}  // namespace xbase
