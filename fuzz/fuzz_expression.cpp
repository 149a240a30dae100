// Compiles arbitrary text as an expression over the task table's layout and,
// when it compiles, evaluates it on a few records: blank, deleted, typical, and
// one made of the input's own bytes. Checks what the interface promises: an
// error names a position inside the text (or just past it), a key is exactly
// width() bytes, a logical key agrees with EvalLogical.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/Expression.h"

namespace {

std::vector<xbase::FieldInfo> TaskFields() {
    std::vector<xbase::FieldInfo> fields = {{"DATE", 'C', 8, 0, 0},      {"TIME", 'C', 5, 0, 0},
                                            {"DESCRIPT", 'C', 50, 0, 0}, {"NOTE", 'M', 10, 0, 0},
                                            {"DONE", 'L', 1, 0, 0},      {"KEYS", 'C', 60, 0, 0}};
    int offset = 1;
    for (xbase::FieldInfo& f : fields) {
        f.offset = offset;
        offset += f.width;
    }
    return fields;
}

constexpr size_t kRecordSize = 135;

std::string Typical(char flag, const char* date, char done, const char* keys) {
    std::string r(kRecordSize, ' ');
    r[0] = flag;
    r.replace(1, 8, date);
    r.replace(9, 5, "09:15");
    r.replace(14, 12, "Task number7");
    r[74] = done;
    r.replace(75, std::string_view(keys).size(), keys);
    return r;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<xbase::FieldInfo> fields = TaskFields();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    xbase::Expression e;
    const xbase::Status status = xbase::Expression::Compile(text, fields, &e);
    if (!status.ok()) {
        Check(e.empty());
        const std::string& m = status.message();
        const size_t at = m.find("position ");
        Check(at != std::string::npos);
        const long pos = std::strtol(m.c_str() + at + 9, nullptr, 10);
        Check(pos >= 1 && static_cast<size_t>(pos) <= size + 1);
        return 0;
    }
    Check(!e.empty());
    Check(e.text() == text);

    std::vector<std::string> records = {
        std::string(kRecordSize, ' '),
        Typical('*', "20030704", 'T', "Joey,home"),
        Typical(' ', "19980305", 'f', "betty,school"),
    };
    std::string own(kRecordSize, '\0');
    for (size_t i = 0; i < kRecordSize && size > 0; ++i) own[i] = text[i % size];
    records.push_back(own);

    std::string key;
    for (const std::string& r : records) {
        e.EvalKey(r.data(), &key);
        if (e.type() == xbase::Expression::Type::Logical) {
            Check(e.width() == 1);
            Check(key == (e.EvalLogical(r.data()) ? "T" : "F"));
        } else {
            Check(key.size() == static_cast<size_t>(e.width()));
        }
    }
    return 0;
}
