#pragma once
// Compiled xBase expressions: index keys, FOR conditions and filters.
//
// Language (letters in any case): character and logical field names;
// double-quoted text; .T. and .F. (also .Y. and .N.); `+` joins texts;
// functions on text: upper() (a-z only), lower(), trim() / rtrim(), ltrim(),
// alltrim(), left(t, n), right(t, n), substr(t, start[, n]) (start counts
// from 1), padl(t, n[, "c"]) and padr(t, n[, "c"]) (a longer text keeps its
// first n characters), iif(condition, a, b) on two texts or two logical
// values; Deleted(); comparisons = <> # != < <= > >= between texts (unsigned
// bytes; the left text is compared over the right one's length,
// blank-padded: "ABC" = "AB" holds); `$` (left text is contained in right
// text; "" is contained in nothing); logical fields; not / .not. / !; and /
// .and.; or / .or.; parentheses. Numbers appear only as the lengths and
// positions of those functions. Comparisons and $ bind tighter than not, not
// tighter than and, and tighter than or. Anything else fails to compile with
// an error naming the position.
//
// A text result has a fixed width (its longest possible value): the width of
// an index key. A trimmed text inside the expression is as long as what is
// left of it ("trim(A)+B" puts B right after A's last non-blank), and a key
// shorter than the width is padded with blanks at its end.
//
// An expression is compiled once against a field layout and then evaluated on
// raw record buffers (the record's bytes as stored, deletion flag first).
// A text written more than once (UPPER(KEYS) in a filter of many key words) is
// built at most once an evaluation and read from there wherever it appears.
// Evaluation allocates nothing and uses a work buffer inside the expression:
// evaluate one Expression from one thread at a time.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/Field.h"
#include "xbase/Status.h"

namespace xbase {

class Expression {
  public:
    enum class Type { Character, Logical };

    Expression();
    ~Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;

    // Compiles `text` for records laid out as `fields`. On error `*out` is left
    // empty and the message names the position (1-based) and the fault.
    static Status Compile(std::string_view text, const std::vector<FieldInfo>& fields,
                          Expression* out);

    bool empty() const;
    Type type() const;
    // Width in bytes of a character result (fixed for a given layout); 1 for logical.
    int width() const;
    const std::string& text() const;

    // REQUIRES: type() == Logical; `record` holds one whole record.
    bool EvalLogical(const char* record) const;
    // Writes the index key of `record`: a character result as its bytes (exactly
    // width() of them), a logical result as "T" or "F".
    void EvalKey(const char* record, std::string* key) const;
    // The same key written to `out`, which has room for it: index builds
    // evaluate one a record and need no string in between.
    void EvalKey(const char* record, char* out) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace xbase
