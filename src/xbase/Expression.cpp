#include "xbase/Expression.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace xbase {
namespace {

// The compiled form is a flat tree: nodes refer to their operands by index.
// Every character result has a width fixed by the layout, so evaluation never
// needs to size anything: a field or literal operand is read in place, and any
// other text operand of a comparison is built in a work buffer whose size was
// worked out once at compile time.
enum class Op : uint8_t {
    // Character results.
    Field,    // offset, width
    Literal,  // offset into the literal pool, width
    Concat,   // operands laid end to end
    Upper,    // one operand, a-z raised
    // Logical results.
    LogicalField,  // offset
    Deleted,
    Not,
    And,
    Or,
    Compare,   // cmp, two text operands
    Contains,  // two text operands: left occurs in right
};

enum class Cmp : uint8_t { Eq, Ne, Lt, Le, Gt, Ge };

struct Node {
    Op op = Op::Literal;
    Cmp cmp = Cmp::Eq;
    bool logical = false;
    int width = 0;   // width of a character result
    int offset = 0;  // record offset of a field, pool offset of a literal
    int first = 0;   // operands: kids[first, first + count)
    int count = 0;
    // For a text operand of a comparison that is neither a field nor a literal:
    // where in the work buffer it is built. -1 when it is read in place.
    int scratch = -1;
    int pos = 0;  // 1-based position of the node's first character in the text
};

// Parentheses, not and function calls nest at most this deep; the parser and
// the evaluator recurse once per level.
constexpr int kMaxNesting = 100;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
char ToUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ToUpper(a[i]) != ToUpper(b[i])) return false;
    }
    return true;
}

enum class Tok {
    End,
    Text,
    Name,
    LParen,
    RParen,
    Comma,
    Plus,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Dollar,
    Not,
    And,
    Or,
};

struct Token {
    Tok kind = Tok::End;
    int pos = 0;                // 1-based
    std::string_view spelling;  // as written (a text token without its quotes)
};

struct Program {
    std::vector<Node> nodes;
    std::vector<int> kids;
    std::string literals;
    int root = -1;
    // Work buffer for text operands of comparisons (see Node::scratch). It
    // makes evaluation allocation-free and, like the record buffer it reads,
    // belongs to one caller at a time.
    mutable std::vector<char> scratch;

    void BuildText(int n, const char* record, char* out) const;
    std::string_view TextOf(int n, const char* record) const;
    bool Test(int n, const char* record) const;
};

class Parser {
  public:
    Parser(std::string_view text, const std::vector<FieldInfo>& fields, Program* out)
        : text_(text), fields_(fields), out_(out) {}

    Status Run() {
        if (!Advance()) return error_;
        int root = ParseOr();
        if (root < 0) return error_;
        if (tok_.kind != Tok::End) return Fail(tok_.pos, "unexpected " + Describe(tok_));
        out_->root = root;
        return Status::Ok();
    }

  private:
    // --- Tokens -------------------------------------------------------------

    bool Advance() {
        size_t i = next_;
        while (i < text_.size() && IsBlank(text_[i])) ++i;
        tok_ = Token{Tok::End, static_cast<int>(i) + 1, {}};
        if (i >= text_.size()) {
            next_ = i;
            return true;
        }
        const char c = text_[i];
        const size_t start = i;
        auto one = [&](Tok kind, size_t length) {
            tok_.kind = kind;
            tok_.spelling = text_.substr(start, length);
            next_ = start + length;
            return true;
        };
        const char d = i + 1 < text_.size() ? text_[i + 1] : '\0';
        switch (c) {
            case '(':
                return one(Tok::LParen, 1);
            case ')':
                return one(Tok::RParen, 1);
            case ',':
                return one(Tok::Comma, 1);
            case '+':
                return one(Tok::Plus, 1);
            case '$':
                return one(Tok::Dollar, 1);
            case '=':
                return one(Tok::Eq, 1);
            case '#':
                return one(Tok::Ne, 1);
            case '!':
                return d == '=' ? one(Tok::Ne, 2) : one(Tok::Not, 1);
            case '<':
                if (d == '=') return one(Tok::Le, 2);
                if (d == '>') return one(Tok::Ne, 2);
                return one(Tok::Lt, 1);
            case '>':
                return d == '=' ? one(Tok::Ge, 2) : one(Tok::Gt, 1);
            case '"': {
                const size_t close = text_.find('"', i + 1);
                if (close == std::string_view::npos) {
                    Fail(tok_.pos, "text is not closed by a double quote");
                    return false;
                }
                tok_.kind = Tok::Text;
                tok_.spelling = text_.substr(i + 1, close - i - 1);
                next_ = close + 1;
                return true;
            }
            case '.': {
                // .AND. .OR. .NOT.
                size_t j = i + 1;
                while (j < text_.size() && IsLetter(text_[j])) ++j;
                const std::string_view word = text_.substr(i + 1, j - i - 1);
                if (j < text_.size() && text_[j] == '.') {
                    if (SameName(word, "and")) return one(Tok::And, j - i + 1);
                    if (SameName(word, "or")) return one(Tok::Or, j - i + 1);
                    if (SameName(word, "not")) return one(Tok::Not, j - i + 1);
                }
                if (word.empty()) {
                    Fail(tok_.pos, "unexpected \".\"");
                } else {
                    Fail(tok_.pos, "unknown operator \"." + std::string(word) + "\"");
                }
                return false;
            }
            default:
                break;
        }
        if (IsLetter(c)) {
            size_t j = i + 1;
            while (j < text_.size() && (IsLetter(text_[j]) || IsDigit(text_[j]))) ++j;
            const std::string_view word = text_.substr(i, j - i);
            if (SameName(word, "and")) return one(Tok::And, j - i);
            if (SameName(word, "or")) return one(Tok::Or, j - i);
            if (SameName(word, "not")) return one(Tok::Not, j - i);
            return one(Tok::Name, j - i);
        }
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x21 && u < 0x7f) {
            Fail(tok_.pos, std::string("unexpected character \"") + c + "\"");
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            Fail(tok_.pos, std::string("unexpected byte 0x") + kHex[u >> 4] + kHex[u & 15]);
        }
        return false;
    }

    static std::string Describe(const Token& t) {
        switch (t.kind) {
            case Tok::End:
                return "end of expression";
            case Tok::Text:
                return "text \"" + std::string(t.spelling) + "\"";
            default:
                return "\"" + std::string(t.spelling) + "\"";
        }
    }

    // --- Errors -------------------------------------------------------------

    Status Fail(int pos, const std::string& what) {
        if (!failed_) {
            failed_ = true;
            error_ = Status::Error("Bad expression at position " + std::to_string(pos) + ": " +
                                   what + " (in \"" + std::string(text_) + "\")");
        }
        return error_;
    }

    int FailNode(int pos, const std::string& what) {
        Fail(pos, what);
        return -1;
    }

    const Node& At(int n) const { return out_->nodes[n]; }

    bool RequireText(int n, std::string_view op) {
        if (!At(n).logical) return true;
        Fail(At(n).pos, std::string(op) + " needs text, found a logical value");
        return false;
    }
    bool RequireLogical(int n, std::string_view op) {
        if (At(n).logical) return true;
        Fail(At(n).pos, std::string(op) + " needs a logical value, found text");
        return false;
    }

    // --- Nodes --------------------------------------------------------------

    int Add(Node node, const std::vector<int>& operands = {}) {
        node.first = static_cast<int>(out_->kids.size());
        node.count = static_cast<int>(operands.size());
        out_->kids.insert(out_->kids.end(), operands.begin(), operands.end());
        out_->nodes.push_back(node);
        return static_cast<int>(out_->nodes.size()) - 1;
    }

    // A text operand of a comparison is read in place when it is a field or a
    // literal; anything else gets its own place in the work buffer.
    void PlaceOperands(int left, int right) {
        int used = 0;
        for (int n : {left, right}) {
            Node& node = out_->nodes[n];
            if (node.op == Op::Field || node.op == Op::Literal) continue;
            node.scratch = used;
            used += node.width;
        }
        if (static_cast<size_t>(used) > out_->scratch.size()) out_->scratch.resize(used);
    }

    // --- Grammar ------------------------------------------------------------
    //   or      := and { (OR | .OR.) and }
    //   and     := not { (AND | .AND.) not }
    //   not     := (NOT | .NOT. | !) not | compare
    //   compare := concat { (= <> # != < <= > >= $) concat }
    //   concat  := primary { + primary }
    //   primary := "text" | field | name ( args ) | ( or )
    // Each parse function returns a node index, or -1 after recording an error.

    int ParseOr() {
        const int pos = tok_.pos;
        int first = ParseAnd();
        if (first < 0) return -1;
        if (tok_.kind != Tok::Or) return first;
        if (!RequireLogical(first, "or")) return -1;
        std::vector<int> operands{first};
        while (tok_.kind == Tok::Or) {
            if (!Advance()) return -1;
            int next = ParseAnd();
            if (next < 0 || !RequireLogical(next, "or")) return -1;
            operands.push_back(next);
        }
        Node node;
        node.op = Op::Or;
        node.logical = true;
        node.width = 1;
        node.pos = pos;
        return Add(node, operands);
    }

    int ParseAnd() {
        const int pos = tok_.pos;
        int first = ParseNot();
        if (first < 0) return -1;
        if (tok_.kind != Tok::And) return first;
        if (!RequireLogical(first, "and")) return -1;
        std::vector<int> operands{first};
        while (tok_.kind == Tok::And) {
            if (!Advance()) return -1;
            int next = ParseNot();
            if (next < 0 || !RequireLogical(next, "and")) return -1;
            operands.push_back(next);
        }
        Node node;
        node.op = Op::And;
        node.logical = true;
        node.width = 1;
        node.pos = pos;
        return Add(node, operands);
    }

    int ParseNot() {
        if (tok_.kind != Tok::Not) return ParseCompare();
        const int pos = tok_.pos;
        if (++depth_ > kMaxNesting) return FailNode(pos, "expression nested too deeply");
        if (!Advance()) return -1;
        int operand = ParseNot();
        --depth_;
        if (operand < 0 || !RequireLogical(operand, "not")) return -1;
        Node node;
        node.op = Op::Not;
        node.logical = true;
        node.width = 1;
        node.pos = pos;
        return Add(node, {operand});
    }

    static bool IsComparison(Tok kind) {
        switch (kind) {
            case Tok::Eq:
            case Tok::Ne:
            case Tok::Lt:
            case Tok::Le:
            case Tok::Gt:
            case Tok::Ge:
            case Tok::Dollar:
                return true;
            default:
                return false;
        }
    }

    int ParseCompare() {
        int left = ParseConcat();
        if (left < 0) return -1;
        while (IsComparison(tok_.kind)) {
            const Token op = tok_;
            const std::string name = "\"" + std::string(op.spelling) + "\"";
            if (!RequireText(left, name)) return -1;
            if (!Advance()) return -1;
            int right = ParseConcat();
            if (right < 0 || !RequireText(right, name)) return -1;
            Node node;
            node.logical = true;
            node.width = 1;
            node.pos = At(left).pos;
            switch (op.kind) {
                case Tok::Dollar:
                    node.op = Op::Contains;
                    break;
                case Tok::Eq:
                    node.op = Op::Compare, node.cmp = Cmp::Eq;
                    break;
                case Tok::Ne:
                    node.op = Op::Compare, node.cmp = Cmp::Ne;
                    break;
                case Tok::Lt:
                    node.op = Op::Compare, node.cmp = Cmp::Lt;
                    break;
                case Tok::Le:
                    node.op = Op::Compare, node.cmp = Cmp::Le;
                    break;
                case Tok::Gt:
                    node.op = Op::Compare, node.cmp = Cmp::Gt;
                    break;
                default:
                    node.op = Op::Compare, node.cmp = Cmp::Ge;
                    break;
            }
            PlaceOperands(left, right);
            left = Add(node, {left, right});
        }
        return left;
    }

    int ParseConcat() {
        const int pos = tok_.pos;
        int first = ParsePrimary();
        if (first < 0) return -1;
        if (tok_.kind != Tok::Plus) return first;
        if (!RequireText(first, "\"+\"")) return -1;
        std::vector<int> operands{first};
        int64_t width = At(first).width;
        while (tok_.kind == Tok::Plus) {
            if (!Advance()) return -1;
            int next = ParsePrimary();
            if (next < 0 || !RequireText(next, "\"+\"")) return -1;
            operands.push_back(next);
            width += At(next).width;
            if (width > kMaxTextWidth) return FailNode(pos, "text result longer than 65535 bytes");
        }
        Node node;
        node.op = Op::Concat;
        node.width = static_cast<int>(width);
        node.pos = pos;
        return Add(node, operands);
    }

    int ParsePrimary() {
        const Token t = tok_;
        switch (t.kind) {
            case Tok::Text: {
                Node node;
                node.op = Op::Literal;
                node.offset = static_cast<int>(out_->literals.size());
                node.width = static_cast<int>(t.spelling.size());
                node.pos = t.pos;
                out_->literals.append(t.spelling);
                if (!Advance()) return -1;
                return Add(node);
            }
            case Tok::LParen: {
                if (++depth_ > kMaxNesting) return FailNode(t.pos, "expression nested too deeply");
                if (!Advance()) return -1;
                int inner = ParseOr();
                if (inner < 0) return -1;
                if (tok_.kind != Tok::RParen) {
                    return FailNode(tok_.pos, "expected \")\" to close the \"(\" at position " +
                                                  std::to_string(t.pos) + ", found " +
                                                  Describe(tok_));
                }
                --depth_;
                if (!Advance()) return -1;
                // The parenthesised expression's position is its "(".
                out_->nodes[inner].pos = t.pos;
                return inner;
            }
            case Tok::Name: {
                if (!Advance()) return -1;
                if (tok_.kind == Tok::LParen) return ParseCall(t);
                return FieldNode(t);
            }
            case Tok::End:
                return FailNode(t.pos, "expected a value, found end of expression");
            default:
                return FailNode(t.pos, "expected a value, found " + Describe(t));
        }
    }

    int FieldNode(const Token& name) {
        for (const FieldInfo& f : fields_) {
            if (!SameName(f.name, name.spelling)) continue;
            Node node;
            node.offset = f.offset;
            node.width = f.width;
            node.pos = name.pos;
            if (f.width < 1 || f.offset < 1) {
                return FailNode(name.pos, "field " + f.name + " has a bad width or offset");
            }
            switch (f.type) {
                case 'C':
                    node.op = Op::Field;
                    break;
                case 'L':
                    node.op = Op::LogicalField;
                    node.logical = true;
                    node.width = 1;
                    break;
                case 'M':
                    return FailNode(name.pos, f.name +
                                                  " is a memo field; memo fields cannot be used "
                                                  "in expressions");
                default:
                    return FailNode(name.pos, "field " + f.name + " has type " +
                                                  std::string(1, f.type) +
                                                  ", which expressions do not handle");
            }
            return Add(node);
        }
        return FailNode(name.pos, "unknown field \"" + std::string(name.spelling) + "\"");
    }

    // `tok_` is the "(" after the function name.
    int ParseCall(const Token& name) {
        const bool isUpper = SameName(name.spelling, "upper");
        const bool isDeleted = SameName(name.spelling, "deleted");
        if (!isUpper && !isDeleted) {
            return FailNode(name.pos, "unknown function \"" + std::string(name.spelling) + "\"");
        }
        const int open = tok_.pos;
        if (++depth_ > kMaxNesting) return FailNode(open, "expression nested too deeply");
        if (!Advance()) return -1;
        Node node;
        node.pos = name.pos;
        std::vector<int> operands;
        if (isDeleted) {
            if (tok_.kind != Tok::RParen) {
                return FailNode(tok_.pos, "Deleted() takes no argument, found " + Describe(tok_));
            }
            node.op = Op::Deleted;
            node.logical = true;
            node.width = 1;
        } else {
            int arg = ParseOr();
            if (arg < 0 || !RequireText(arg, "upper()")) return -1;
            if (tok_.kind == Tok::Comma) {
                return FailNode(tok_.pos, "upper() takes one argument");
            }
            if (tok_.kind != Tok::RParen) {
                return FailNode(tok_.pos, "expected \")\" to close the \"(\" at position " +
                                              std::to_string(open) + ", found " + Describe(tok_));
            }
            node.op = Op::Upper;
            node.width = At(arg).width;
            operands.push_back(arg);
        }
        --depth_;
        if (!Advance()) return -1;
        return Add(node, operands);
    }

    static constexpr int64_t kMaxTextWidth = 65535;

    std::string_view text_;
    const std::vector<FieldInfo>& fields_;
    Program* out_;
    Token tok_;
    size_t next_ = 0;
    int depth_ = 0;
    bool failed_ = false;
    Status error_;
};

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
        for (size_t i = 0; i < size; ++i) text[i] = ToUpper(text[i]);
        return;
    }
    size_t i = 0;
    for (; i + 8 <= size; i += 8) raiseWord(text + i);
    // The last word overlaps the one before: raising a letter twice is harmless.
    if (i < size) raiseWord(text + size - 8);
}

// `needle $ haystack`. The empty text is contained in nothing, as in FoxPro:
// otherwise a filter term built from an empty key word would let every record
// through.
bool ContainsText(std::string_view needle, std::string_view haystack) {
    if (needle.empty() || needle.size() > haystack.size()) return false;
    return haystack.find(needle) != std::string_view::npos;
}

void Program::BuildText(int n, const char* record, char* out) const {
    const Node& node = nodes[n];
    switch (node.op) {
        case Op::Field:
            std::memcpy(out, record + node.offset, node.width);
            return;
        case Op::Literal:
            if (node.width > 0) std::memcpy(out, literals.data() + node.offset, node.width);
            return;
        case Op::Concat:
            for (int i = 0; i < node.count; ++i) {
                const int kid = kids[node.first + i];
                BuildText(kid, record, out);
                out += nodes[kid].width;
            }
            return;
        case Op::Upper:
            BuildText(kids[node.first], record, out);
            RaiseLetters(out, static_cast<size_t>(node.width));
            return;
        default:
            return;  // logical nodes never reach here (checked at compile time)
    }
}

std::string_view Program::TextOf(int n, const char* record) const {
    const Node& node = nodes[n];
    switch (node.op) {
        case Op::Field:
            return {record + node.offset, static_cast<size_t>(node.width)};
        case Op::Literal:
            return {literals.data() + node.offset, static_cast<size_t>(node.width)};
        default: {
            char* out = scratch.data() + node.scratch;
            BuildText(n, record, out);
            return {out, static_cast<size_t>(node.width)};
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

}  // namespace

struct Expression::Impl {
    std::string text;
    Program program;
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
    Parser parser(impl->text, fields, &impl->program);
    XBASE_RETURN_IF_ERROR(parser.Run());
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
    const Node& root = impl_->program.nodes[impl_->program.root];
    if (!root.logical) return false;
    return impl_->program.Test(impl_->program.root, record);
}

void Expression::EvalKey(const char* record, char* out) const {
    if (!impl_) return;
    const Node& root = impl_->program.nodes[impl_->program.root];
    if (root.logical) {
        *out = impl_->program.Test(impl_->program.root, record) ? 'T' : 'F';
        return;
    }
    impl_->program.BuildText(impl_->program.root, record, out);
}

void Expression::EvalKey(const char* record, std::string* key) const {
    if (!impl_) {
        key->clear();
        return;
    }
    const Node& root = impl_->program.nodes[impl_->program.root];
    if (root.logical) {
        key->assign(1, impl_->program.Test(impl_->program.root, record) ? 'T' : 'F');
        return;
    }
    // resize() only allocates when the key has never been this long.
    key->resize(static_cast<size_t>(root.width));
    impl_->program.BuildText(impl_->program.root, record, key->data());
}

}  // namespace xbase
