// Evaluating a compiled program (ExpressionProgram.h) on raw records, and
// the Expression that holds one.

#include "xbase/Expression.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "xbase/Ascii.h"
#include "xbase/ExpressionParser.h"
#include "xbase/ExpressionProgram.h"

namespace xbase {
namespace expr {
namespace {

// Text comparison as xBase does it with exact matching off: the left text is
// compared over the length of the right one, blank-padded where it is shorter.
// So "ABCD" = "AB" holds, anything = "" holds, and ordering is by unsigned
// bytes; a blank DATE ("        ") sorts below every date, since a blank is
// below every digit.
int CompareTexts(std::string_view left, std::string_view right) {
    const size_t common = left.size() < right.size() ? left.size() : right.size();
    if (common > 0) {
        const int c = std::memcmp(left.data(), right.data(), common);
        if (c != 0) return c;
    }
    for (size_t i = common; i < right.size(); ++i) {
        const unsigned char r = static_cast<unsigned char>(right[i]);
        if (r != ' ') return ' ' < r ? -1 : 1;
    }
    return 0;
}

// Raises a-z in place, eight bytes at a time: index builds run this over every
// record's DESCRIPT and KEYS. Bytes from 0x80 up are left alone.
void RaiseLetters(char* text, size_t size) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHigh = 0x8080808080808080u;
    auto raiseWord = [&](char* at) {
        uint64_t w;
        std::memcpy(&w, at, 8);
        // Per byte, on its low seven bits (no carry crosses a byte): the high
        // bit of atLeastA says >= 'a', of aboveZ says > 'z'.
        const uint64_t low = w & ~kHigh;
        const uint64_t atLeastA = low + (0x80 - 'a') * kOnes;
        const uint64_t aboveZ = low + (0x80 - 'z' - 1) * kOnes;
        const uint64_t lower = atLeastA & ~aboveZ & ~w & kHigh;
        w -= lower >> 2;  // 0x80 >> 2 == 'a' - 'A'
        std::memcpy(at, &w, 8);
    };
    if (size < 8) {
        for (size_t i = 0; i < size; ++i) text[i] = AsciiUpper(text[i]);
        return;
    }
    size_t i = 0;
    for (; i + 8 <= size; i += 8) raiseWord(text + i);
    // The last word overlaps the one before: raising a letter twice is harmless.
    if (i < size) raiseWord(text + size - 8);
}

// Past this many literals an AnyContained node looks for them all in one
// pass over the text (measured on KEYS of 60 bytes: at 6 literals both ways
// cost about the same).
constexpr int kFewNeedles = 6;

// `needle $ haystack`. The empty text is contained in nothing, as in FoxPro:
// otherwise a filter term built from an empty key word would let every record
// through.
bool ContainsText(std::string_view needle, std::string_view haystack) {
    if (needle.empty() || needle.size() > haystack.size()) return false;
    return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

int Program::BuildText(int n, const char* record, char* out) const {
    const Node& node = nodes[n];
    switch (node.op) {
        case Op::Field:
            std::memcpy(out, record + node.offset, node.width);
            return node.width;
        case Op::Literal:
            if (node.width > 0) std::memcpy(out, literals.data() + node.offset, node.width);
            return node.width;
        case Op::Concat: {
            int length = 0;
            for (int i = 0; i < node.count; ++i) {
                length += BuildText(kids[node.first + i], record, out + length);
            }
            return length;
        }
        case Op::Upper: {
            const int length = BuildText(kids[node.first], record, out);
            RaiseLetters(out, static_cast<size_t>(length));
            return length;
        }
        case Op::Lower: {
            const int length = BuildText(kids[node.first], record, out);
            for (int i = 0; i < length; ++i) {
                if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
            }
            return length;
        }
        case Op::RTrim: {
            int length = BuildText(kids[node.first], record, out);
            while (length > 0 && out[length - 1] == ' ') --length;
            return length;
        }
        case Op::Left:
        case Op::Right:
        case Op::Substr:
        case Op::LTrim:
        case Op::AllTrim: {
            std::string_view text = TextOf(kids[node.first], record);
            if (node.op == Op::Left) {
                text = text.substr(0, static_cast<size_t>(node.arg1));
            } else if (node.op == Op::Right) {
                const size_t keep = std::min(text.size(), static_cast<size_t>(node.arg1));
                text = text.substr(text.size() - keep);
            } else if (node.op == Op::Substr) {
                const size_t from = static_cast<size_t>(node.arg1 - 1);
                text = from < text.size() ? text.substr(from, static_cast<size_t>(node.arg2))
                                          : std::string_view();
            } else {
                const size_t first = text.find_first_not_of(' ');
                text = first == std::string_view::npos ? std::string_view() : text.substr(first);
                if (node.op == Op::AllTrim) text = text.substr(0, text.find_last_not_of(' ') + 1);
            }
            if (!text.empty()) std::memmove(out, text.data(), text.size());
            return static_cast<int>(text.size());
        }
        case Op::PadL:
        case Op::PadR: {
            std::string_view text = TextOf(kids[node.first], record);
            const size_t width = static_cast<size_t>(node.width);
            text = text.substr(0, width);
            const size_t fill = width - text.size();
            char* at = node.op == Op::PadL ? out + fill : out;
            if (!text.empty()) std::memmove(at, text.data(), text.size());
            std::memset(node.op == Op::PadL ? out : out + text.size(), node.fill, fill);
            return node.width;
        }
        case Op::IifText:
            return BuildText(kids[node.first + (Test(kids[node.first], record) ? 1 : 2)], record,
                             out);
        case Op::Shared: {
            const std::string_view text = TextOf(n, record);
            if (!text.empty()) std::memcpy(out, text.data(), text.size());
            return static_cast<int>(text.size());
        }
        default:
            return 0;  // logical nodes never reach here (checked at compile time)
    }
}

std::string_view Program::TextOf(int n, const char* record) const {
    const Node& node = nodes[n];
    switch (node.op) {
        case Op::Field:
            return {record + node.offset, static_cast<size_t>(node.width)};
        case Op::Literal:
            return {literals.data() + node.offset, static_cast<size_t>(node.width)};
        case Op::Shared: {
            // The text is built in its node's own place in the work buffer,
            // which only this node writes.
            const int built = kids[node.first];
            char* out = scratch.data() + nodes[built].scratch;
            Built& text = shared[static_cast<size_t>(node.arg1)];
            if (text.evaluation != evaluations) {
                text.length = BuildText(built, record, out);
                text.evaluation = evaluations;
            }
            return {out, static_cast<size_t>(text.length)};
        }
        default: {
            char* out = scratch.data() + node.scratch;
            return {out, static_cast<size_t>(BuildText(n, record, out))};
        }
    }
}

bool Program::Test(int n, const char* record) const {
    const Node& node = nodes[n];
    switch (node.op) {
        case Op::LogicalField: {
            const char c = record[node.offset];
            return c == 'T' || c == 't' || c == 'Y' || c == 'y';
        }
        case Op::LogicalConstant:
            return node.arg1 != 0;
        case Op::IifLogical:
            return Test(kids[node.first + (Test(kids[node.first], record) ? 1 : 2)], record);
        case Op::Deleted:
            return record[0] == '*';
        case Op::Not:
            return !Test(kids[node.first], record);
        case Op::And:
            for (int i = 0; i < node.count; ++i) {
                if (!Test(kids[node.first + i], record)) return false;
            }
            return true;
        case Op::Or:
            for (int i = 0; i < node.count; ++i) {
                if (Test(kids[node.first + i], record)) return true;
            }
            return false;
        case Op::Contains:
            return ContainsText(TextOf(kids[node.first], record),
                                TextOf(kids[node.first + 1], record));
        case Op::AnyContained: {
            const std::string_view text = TextOf(kids[node.first], record);
            const int* from = needlesFrom.data() + node.arg1;
            const int* needles = kids.data() + node.first + 1;
            // A few literals are looked for one after the other (memchr runs
            // fast over a text missing their first bytes); more in one pass
            // over the text, by first byte.
            if (node.count - 1 <= kFewNeedles) {
                for (int i = 0; i < node.count - 1; ++i) {
                    const Node& needle = nodes[needles[i]];
                    if (ContainsText(
                            {literals.data() + needle.offset, static_cast<size_t>(needle.width)},
                            text)) {
                        return true;
                    }
                }
                return false;
            }
            for (size_t at = 0; at < text.size(); ++at) {
                const unsigned char c = static_cast<unsigned char>(text[at]);
                for (int i = from[c]; i < from[c + 1]; ++i) {
                    const Node& needle = nodes[needles[i]];
                    const size_t size = static_cast<size_t>(needle.width);
                    const char* bytes = literals.data() + needle.offset;
                    if (size <= text.size() - at && text[at + size - 1] == bytes[size - 1] &&
                        std::memcmp(text.data() + at, bytes, size) == 0) {
                        return true;
                    }
                }
            }
            return false;
        }
        case Op::Compare: {
            const int c = CompareTexts(TextOf(kids[node.first], record),
                                       TextOf(kids[node.first + 1], record));
            switch (node.cmp) {
                case Cmp::Eq:
                    return c == 0;
                case Cmp::Ne:
                    return c != 0;
                case Cmp::Lt:
                    return c < 0;
                case Cmp::Le:
                    return c <= 0;
                case Cmp::Gt:
                    return c > 0;
                case Cmp::Ge:
                    return c >= 0;
            }
            return false;
        }
        default:
            return false;  // character nodes never reach here
    }
}

namespace {

// A piece of a key that is fields laid end to end: a field's bytes, raised
// to capitals or not.
struct Piece {
    int offset = 0;
    int width = 0;
    bool upper = false;
};

// The pieces of node n when it is such a key ("DATE+TIME", "UPPER(KEYS)"):
// false for anything else.
bool PiecesOf(const Program& program, int n, bool upper, std::vector<Piece>* pieces) {
    const Node& node = program.nodes[n];
    switch (node.op) {
        case Op::Field:
            pieces->push_back({node.offset, node.width, upper});
            return true;
        case Op::Upper:
            return PiecesOf(program, program.kids[node.first], true, pieces);
        case Op::Concat:
            for (int i = 0; i < node.count; ++i) {
                if (!PiecesOf(program, program.kids[node.first + i], upper, pieces)) return false;
            }
            return true;
        default:
            return false;
    }
}

}  // namespace
}  // namespace expr

struct Expression::Impl {
    std::string text;
    expr::Program program;
    // A key of fields laid end to end is copied piece by piece: an index
    // build evaluates one for every record of the table.
    std::vector<expr::Piece> pieces;
};

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

Status Expression::Compile(std::string_view text, const std::vector<FieldInfo>& fields,
                           Expression* out) {
    *out = Expression();
    auto impl = std::make_unique<Impl>();
    impl->text = std::string(text);
    // The parser keeps views into the text it reads: give it the copy that lives on.
    XBASE_RETURN_IF_ERROR(expr::CompileProgram(impl->text, fields, &impl->program));
    const expr::Program& program = impl->program;
    int width = 0;
    if (!program.nodes[program.root].logical &&
        expr::PiecesOf(program, program.root, false, &impl->pieces)) {
        for (const expr::Piece& piece : impl->pieces) width += piece.width;
    }
    if (width != program.nodes[program.root].width) impl->pieces.clear();
    out->impl_ = std::move(impl);
    return Status::Ok();
}

bool Expression::empty() const {
    return impl_ == nullptr;
}

Expression::Type Expression::type() const {
    if (!impl_) return Type::Logical;
    return impl_->program.nodes[impl_->program.root].logical ? Type::Logical : Type::Character;
}

int Expression::width() const {
    if (!impl_) return 0;
    return impl_->program.nodes[impl_->program.root].width;
}

const std::string& Expression::text() const {
    static const std::string kEmpty;
    return impl_ ? impl_->text : kEmpty;
}

bool Expression::EvalLogical(const char* record) const {
    // An empty expression (no filter, no condition) lets every record through.
    if (!impl_) return true;
    const expr::Node& root = impl_->program.nodes[impl_->program.root];
    if (!root.logical) return false;
    impl_->program.Begin();
    return impl_->program.Test(impl_->program.root, record);
}

void Expression::EvalKey(const char* record, char* out) const {
    if (!impl_) return;
    if (!impl_->pieces.empty()) {
        for (const expr::Piece& piece : impl_->pieces) {
            std::memcpy(out, record + piece.offset, static_cast<size_t>(piece.width));
            if (piece.upper) expr::RaiseLetters(out, static_cast<size_t>(piece.width));
            out += piece.width;
        }
        return;
    }
    const expr::Node& root = impl_->program.nodes[impl_->program.root];
    impl_->program.Begin();
    if (root.logical) {
        *out = impl_->program.Test(impl_->program.root, record) ? 'T' : 'F';
        return;
    }
    const int length = impl_->program.BuildText(impl_->program.root, record, out);
    std::memset(out + length, ' ', static_cast<size_t>(root.width - length));
}

void Expression::EvalKey(const char* record, std::string* key) const {
    if (!impl_) {
        key->clear();
        return;
    }
    const expr::Node& root = impl_->program.nodes[impl_->program.root];
    impl_->program.Begin();
    if (root.logical) {
        key->assign(1, impl_->program.Test(impl_->program.root, record) ? 'T' : 'F');
        return;
    }
    // resize() only allocates when the key has never been this long.
    key->resize(static_cast<size_t>(root.width));
    if (!impl_->pieces.empty()) {
        EvalKey(record, key->data());
        return;
    }
    const int length = impl_->program.BuildText(impl_->program.root, record, key->data());
    std::memset(key->data() + length, ' ', static_cast<size_t>(root.width - length));
}

}  // namespace xbase
