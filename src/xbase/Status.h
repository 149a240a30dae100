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

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& message() const { return message_; }

  private:
    explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}
    bool failed_ = false;
    std::string message_;
};

// Returns from the enclosing function when `expr` yields an error status.
#define XBASE_RETURN_IF_ERROR(expr)        \
    do {                                   \
        ::xbase::Status status_ = (expr);  \
        if (!status_.ok()) return status_; \
    } while (0)

}  // namespace xbase
