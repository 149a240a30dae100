#pragma once
// Field descriptions shared by the table file, the expression compiler and the
// work area.

#include <cstdint>
#include <functional>
#include <string>

namespace xbase {

// A field as the caller asks for it when creating a table.
struct FieldSpec {
    std::string name;  // up to 10 characters, stored upper case
    char type = 'C';   // 'C' character, 'M' memo, 'L' logical (others are read but not created)
    int width = 1;     // 'M' is always 10, 'L' always 1
    int decimals = 0;
};

// A field as it lies in a record: `offset` counts from the record's first byte,
// which is the deletion flag, so the first field has offset 1.
struct FieldInfo {
    std::string name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
    int offset = 0;
};

// Receives the percentage done (1 to 100) of a long operation: a pack or one
// tag build. Called on the caller's thread, from inside the operation.
using ProgressHook = std::function<void(int percent)>;

}  // namespace xbase
