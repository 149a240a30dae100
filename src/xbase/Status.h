#pragma once
// The result of an engine operation: OK, or an error with a message that names
// the file and what was wrong. Errors are values; nothing in the engine throws.
// A Status is [[nodiscard]]: a call whose result is dropped without a look
// does not compile. Where an error truly has nowhere to go, drop it with
// (void) and a comment saying why.

#include <string>
#include <utility>

namespace xbase {

class [[nodiscard]] Status {
  public:
    Status() = default;
    static Status Ok() { return Status(); }
    static Status Error(std::string message) { return Status(Kind::Fault, std::move(message)); }
    // An error the system reported for a file that may well be sound
    // (permission denied, an I/O error, no space, too many open files), as
    // opposed to a fault found in a file's contents.
    static Status IoError(std::string message) { return Status(Kind::Io, std::move(message)); }
    // The index does not match its table (an entry missing where the record
    // says it is, a change that failed half-way in it): the table is sound,
    // the change asked for was not made, and rebuilding the index mends it.
    static Status StaleIndex(std::string message) {
        return Status(Kind::StaleIndex, std::move(message));
    }
    // A file in the place of one of the table's files that the engine will
    // neither use nor replace (a pipe, or a link to a file of another kind):
    // it is left as it is, and the user must move it.
    static Status NotOurFile(std::string message) {
        return Status(Kind::NotOurFile, std::move(message));
    }
    // The table is locked by another open of it (another program, or this
    // one through another work area): nothing was read or written.
    static Status InUse(std::string message) { return Status(Kind::InUse, std::move(message)); }

    // A change that reached the table's files but not the disk: a commit
    // failed once the change could no longer be given back. The change is
    // saved (every read sees it, and the next commit or the close makes it
    // durable) and must not be made again.
    static Status NotDurable(std::string message) {
        return Status(Kind::NotDurable, std::move(message));
    }

    bool ok() const { return kind_ == Kind::Ok; }
    bool isIoError() const { return kind_ == Kind::Io; }
    bool isStaleIndex() const { return kind_ == Kind::StaleIndex; }
    bool isNotOurFile() const { return kind_ == Kind::NotOurFile; }
    bool isInUse() const { return kind_ == Kind::InUse; }
    bool isNotDurable() const { return kind_ == Kind::NotDurable; }
    explicit operator bool() const { return ok(); }
    const std::string& message() const { return message_; }

  private:
    enum class Kind { Ok, Fault, Io, StaleIndex, NotOurFile, InUse, NotDurable };
    Status(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_ = Kind::Ok;
    std::string message_;
};

// Returns from the enclosing function when `expr` yields an error status.
#define XBASE_RETURN_IF_ERROR(expr)        \
    do {                                   \
        ::xbase::Status status_ = (expr);  \
        if (!status_.ok()) return status_; \
    } while (0)

}  // namespace xbase
