#include "xbase/Expression.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace xbase {
namespace {

// The compiled form is a flat tree: nodes refer to their operands by index (a
// part written more than once becomes one node that several nodes read).
// Every character result has a width fixed by the layout, so evaluation never
// needs to size anything: a field or literal operand is read in place, and any
// other text operand of a comparison is built in a work buffer whose size was
// worked out once at compile time.
enum class Op : uint8_t {
    // Character results. A text may come out shorter than its width (a
    // trimmed one); a key is padded with blanks to the width at the end.
    Field,    // offset, width
    Literal,  // offset into the literal pool, width
    Concat,   // operands laid end to end
    Upper,    // one operand, a-z raised
    Lower,    // one operand, A-Z lowered
    Left,     // the first `arg1` bytes of the operand
    Right,    // the last `arg1` bytes
    Substr,   // `arg2` bytes from position `arg1` (1-based)
    RTrim,    // trailing blanks removed
    LTrim,    // leading blanks removed
    AllTrim,  // both
    PadL,     // the operand right-aligned in `arg1` bytes, filled with `fill`
    PadR,     // left-aligned in `arg1` bytes
    IifText,  // a logical operand chooses the second or the third
    Shared,   // a text several nodes read: its one operand, built at most once an evaluation
    // Logical results.
    LogicalField,     // offset
    LogicalConstant,  // arg1: 1 true, 0 false
    Deleted,
    Not,
    And,
    Or,
    Compare,       // cmp, two text operands
    Contains,      // two text operands: left occurs in right
    AnyContained,  // a text, then literals: one of them occurs in the text
    IifLogical,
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
    // For a text that is neither a field nor a literal: where in the work
    // buffer it is built when another node reads it whole. Every such node
    // has a place of its own, so no evaluation can overwrite another's text.
    int scratch = -1;
    // Numbers of Left, Right, Substr, PadL, PadR; arg1 is also the slot of a
    // Shared node and the place of an AnyContained node's table.
    int arg1 = 0, arg2 = 0;
    char fill = ' ';  // PadL, PadR
    int pos = 0;      // 1-based position of the node's first character in the text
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
    Number,
    True,
    False,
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
    // Evaluations so far, and for each Shared node the last one that built its
    // text and that text's length.
    struct Built {
        uint64_t evaluation = 0;
        int length = 0;
    };
    mutable uint64_t evaluations = 0;
    mutable std::vector<Built> shared;
    // For each AnyContained node, from its arg1: 257 places in its list of
    // literals, which is ordered by first byte; those starting with byte c
    // are [c, c + 1).
    std::vector<int> needlesFrom;

    // Readies the program for one evaluation of a record.
    void Begin() const { ++evaluations; }
    // Writes node n's text to `out` (room for its width) and returns its length.
    int BuildText(int n, const char* record, char* out) const;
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
        Simplify();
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
                    if (SameName(word, "t") || SameName(word, "y"))
                        return one(Tok::True, j - i + 1);
                    if (SameName(word, "f") || SameName(word, "n"))
                        return one(Tok::False, j - i + 1);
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
        if (IsDigit(c)) {
            size_t j = i + 1;
            while (j < text_.size() && IsDigit(text_[j])) ++j;
            return one(Tok::Number, j - i);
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
        if (!node.logical && node.op != Op::Field && node.op != Op::Literal) {
            if (scratchUsed_ + node.width > kMaxScratch) {
                return FailNode(node.pos, "expression needs more than 1 MiB to evaluate");
            }
            node.scratch = scratchUsed_;
            scratchUsed_ += node.width;
            out_->scratch.resize(static_cast<size_t>(scratchUsed_));
        }
        out_->kids.insert(out_->kids.end(), operands.begin(), operands.end());
        out_->nodes.push_back(node);
        return static_cast<int>(out_->nodes.size()) - 1;
    }

    // --- After parsing ------------------------------------------------------
    // A filter of many key words reads ("K1"$UPPER(KEYS).or."K2"$UPPER(KEYS)
    // .or. ...): these steps make it raise KEYS once a record and look for all
    // the words in one node. An expression that repeats nothing and has no
    // such chain is evaluated as it is written.

    void Simplify() {
        const std::vector<int> merged = MergeRepeats();
        for (size_t n = 0; n < merged.size(); ++n) {
            if (out_->nodes[n].op == Op::Or && merged[n] == static_cast<int>(n)) {
                GatherContainments(static_cast<int>(n));
            }
        }
        ShareRepeatedTexts();
    }

    // Merges subexpressions written more than once (the same function of the
    // same operands) into one node, and returns the node each one became.
    // Merged-away nodes stay in the program, unreachable.
    std::vector<int> MergeRepeats() {
        std::vector<Node>& nodes = out_->nodes;
        std::vector<int>& kids = out_->kids;
        // A node's operands come before it, so one pass in order has merged
        // the operands of each node by the time it is reached.
        std::vector<int> merged(nodes.size());
        std::map<std::string, int> byShape;
        for (size_t n = 0; n < nodes.size(); ++n) {
            const Node& node = nodes[n];
            std::string shape;
            auto put = [&shape](int value) {
                shape.append(reinterpret_cast<const char*>(&value), sizeof value);
            };
            put(static_cast<int>(node.op));
            put(static_cast<int>(node.cmp));
            put(node.width);
            put(node.arg1);
            put(node.arg2);
            put(node.fill);
            for (int i = node.first; i < node.first + node.count; ++i) {
                kids[i] = merged[kids[i]];
                put(kids[i]);
            }
            if (node.op == Op::Literal) {
                shape.append(out_->literals, static_cast<size_t>(node.offset),
                             static_cast<size_t>(node.width));
            } else {
                put(node.offset);
            }
            merged[n] = byShape.emplace(std::move(shape), static_cast<int>(n)).first->second;
        }
        out_->root = merged[out_->root];
        return merged;
    }

    // Gathers the operands of "or" node `n` that look for a literal in one
    // and the same text into one AnyContained node. An "or" of nothing else
    // becomes that node itself.
    void GatherContainments(int n) {
        auto literalIn = [this](int k) {
            const Node& node = out_->nodes[k];
            if (node.op != Op::Contains) return -1;
            const int needle = out_->kids[node.first];
            return out_->nodes[needle].op == Op::Literal ? out_->kids[node.first + 1] : -1;
        };
        const Node chain = out_->nodes[n];
        std::map<int, std::vector<int>> needles;  // by the text looked in
        for (int i = chain.first; i < chain.first + chain.count; ++i) {
            const int text = literalIn(out_->kids[i]);
            if (text >= 0) needles[text].push_back(out_->kids[out_->nodes[out_->kids[i]].first]);
        }
        std::vector<int> operands;
        std::map<int, int> gathered;  // by the text looked in
        for (int i = chain.first; i < chain.first + chain.count; ++i) {
            const int operand = out_->kids[i];
            const int text = literalIn(operand);
            if (text < 0 || needles[text].size() < 2) {
                operands.push_back(operand);
                continue;
            }
            if (gathered.count(text)) continue;
            std::vector<int> list{text};
            for (int needle : needles[text]) {
                // The empty text is contained in nothing.
                if (out_->nodes[needle].width > 0) list.push_back(needle);
            }
            auto firstByte = [this](int needle) {
                return static_cast<unsigned char>(out_->literals[out_->nodes[needle].offset]);
            };
            std::stable_sort(list.begin() + 1, list.end(),
                             [&](int a, int b) { return firstByte(a) < firstByte(b); });
            Node any;
            any.op = Op::AnyContained;
            any.logical = true;
            any.width = 1;
            any.arg1 = static_cast<int>(out_->needlesFrom.size());
            for (int c = 0, i = 1; c <= 256; ++c) {
                while (i < static_cast<int>(list.size()) && firstByte(list[i]) < c) ++i;
                out_->needlesFrom.push_back(i - 1);
            }
            any.pos = out_->nodes[operand].pos;
            if (needles[text].size() == static_cast<size_t>(chain.count)) {
                // The whole chain: the "or" node turns into the new one.
                any.first = static_cast<int>(out_->kids.size());
                any.count = static_cast<int>(list.size());
                any.pos = chain.pos;
                out_->kids.insert(out_->kids.end(), list.begin(), list.end());
                out_->nodes[n] = any;
                return;
            }
            gathered[text] = Add(any, list);
            operands.push_back(gathered[text]);
        }
        std::copy(operands.begin(), operands.end(), out_->kids.begin() + chain.first);
        out_->nodes[n].count = static_cast<int>(operands.size());
    }

    // Sends every reader of a built text read more than once through one
    // Shared node, so that text is built at most once an evaluation however
    // often it is read. Fields and literals are read in place, and logical
    // values cost no more to evaluate again than a look at a cache would.
    void ShareRepeatedTexts() {
        std::vector<Node>& nodes = out_->nodes;
        std::vector<int>& kids = out_->kids;
        const size_t count = nodes.size();
        std::vector<int> readers(count, 0);
        std::vector<bool> reached(count, false);
        std::vector<int> pending{out_->root};
        reached[out_->root] = true;
        while (!pending.empty()) {
            const Node& node = nodes[pending.back()];
            pending.pop_back();
            for (int i = node.first; i < node.first + node.count; ++i) {
                if (++readers[kids[i]] == 1) {
                    reached[kids[i]] = true;
                    pending.push_back(kids[i]);
                }
            }
        }
        std::vector<int> sharedAs(count, -1);
        for (size_t n = 0; n < count; ++n) {
            if (readers[n] < 2 || nodes[n].scratch < 0) continue;
            Node shared;
            shared.op = Op::Shared;
            shared.width = nodes[n].width;
            shared.pos = nodes[n].pos;
            shared.first = static_cast<int>(kids.size());
            shared.count = 1;
            shared.arg1 = static_cast<int>(out_->shared.size());
            kids.push_back(static_cast<int>(n));
            nodes.push_back(shared);
            out_->shared.emplace_back();
            sharedAs[n] = static_cast<int>(nodes.size()) - 1;
        }
        if (out_->shared.empty()) return;
        for (size_t n = 0; n < count; ++n) {
            if (!reached[n]) continue;
            for (int i = nodes[n].first; i < nodes[n].first + nodes[n].count; ++i) {
                if (sharedAs[kids[i]] >= 0) kids[i] = sharedAs[kids[i]];
            }
        }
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
            case Tok::True:
            case Tok::False: {
                Node node;
                node.op = Op::LogicalConstant;
                node.logical = true;
                node.width = 1;
                node.arg1 = t.kind == Tok::True ? 1 : 0;
                node.pos = t.pos;
                if (!Advance()) return -1;
                return Add(node);
            }
            case Tok::Number:
                return FailNode(t.pos,
                                "a number can only be a length or position given to a "
                                "function (LEFT, RIGHT, SUBSTR, PADL, PADR)");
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

    // The functions, by the shape of their arguments.
    enum class Shape { None, Text, TextNumber, Substr, Pad, Iif };
    struct Function {
        const char* name;
        Shape shape;
        Op op;
    };

    static const Function* FindFunction(std::string_view name) {
        static const Function kFunctions[] = {
            {"deleted", Shape::None, Op::Deleted},   {"upper", Shape::Text, Op::Upper},
            {"lower", Shape::Text, Op::Lower},       {"trim", Shape::Text, Op::RTrim},
            {"rtrim", Shape::Text, Op::RTrim},       {"ltrim", Shape::Text, Op::LTrim},
            {"alltrim", Shape::Text, Op::AllTrim},   {"left", Shape::TextNumber, Op::Left},
            {"right", Shape::TextNumber, Op::Right}, {"substr", Shape::Substr, Op::Substr},
            {"padl", Shape::Pad, Op::PadL},          {"padr", Shape::Pad, Op::PadR},
            {"iif", Shape::Iif, Op::IifText},
        };
        for (const Function& f : kFunctions) {
            if (SameName(f.name, name)) return &f;
        }
        return nullptr;
    }

    // Expects `what` at the current token and moves past it.
    bool Expect(Tok kind, const std::string& function, const char* what) {
        if (tok_.kind == kind) return Advance();
        Fail(tok_.pos, function + " expects " + what + ", found " + Describe(tok_));
        return false;
    }

    // A whole number argument (0 to 65535).
    bool ExpectNumber(const std::string& function, int* value) {
        if (tok_.kind != Tok::Number) {
            Fail(tok_.pos, function + " expects a number, found " + Describe(tok_));
            return false;
        }
        int64_t n = 0;
        for (char c : tok_.spelling) {
            n = n * 10 + (c - '0');
            if (n > kMaxTextWidth) {
                Fail(tok_.pos, "number " + std::string(tok_.spelling) + " is larger than 65535");
                return false;
            }
        }
        *value = static_cast<int>(n);
        return Advance();
    }

    // `tok_` is the "(" after the function name.
    int ParseCall(const Token& name) {
        const Function* function = FindFunction(name.spelling);
        if (!function) {
            return FailNode(name.pos, "unknown function \"" + std::string(name.spelling) + "\"");
        }
        const std::string called = std::string(function->name) + "()";
        const int open = tok_.pos;
        if (++depth_ > kMaxNesting) return FailNode(open, "expression nested too deeply");
        if (!Advance()) return -1;
        Node node;
        node.op = function->op;
        node.pos = name.pos;
        std::vector<int> operands;
        auto textArgument = [&]() {
            int arg = ParseOr();
            if (arg < 0 || !RequireText(arg, called)) return -1;
            operands.push_back(arg);
            return At(arg).width;
        };
        switch (function->shape) {
            case Shape::None:
                if (tok_.kind != Tok::RParen) {
                    return FailNode(tok_.pos,
                                    "Deleted() takes no argument, found " + Describe(tok_));
                }
                node.logical = true;
                node.width = 1;
                break;
            case Shape::Text: {
                const int width = textArgument();
                if (width < 0) return -1;
                if (tok_.kind == Tok::Comma)
                    return FailNode(tok_.pos, called + " takes one argument");
                node.width = width;
                break;
            }
            case Shape::TextNumber: {
                const int width = textArgument();
                if (width < 0 || !Expect(Tok::Comma, called, "\",\" and a number")) return -1;
                if (!ExpectNumber(called, &node.arg1)) return -1;
                node.width = std::min(width, node.arg1);
                break;
            }
            case Shape::Substr: {
                const int width = textArgument();
                if (width < 0 || !Expect(Tok::Comma, called, "\",\" and a position")) return -1;
                const int at = tok_.pos;
                if (!ExpectNumber(called, &node.arg1)) return -1;
                if (node.arg1 < 1) return FailNode(at, "positions in SUBSTR() start at 1");
                const int rest = std::max(0, width - node.arg1 + 1);
                node.arg2 = rest;
                if (tok_.kind == Tok::Comma) {
                    if (!Advance() || !ExpectNumber(called, &node.arg2)) return -1;
                }
                node.width = std::min(rest, node.arg2);
                break;
            }
            case Shape::Pad: {
                if (textArgument() < 0 || !Expect(Tok::Comma, called, "\",\" and a length")) {
                    return -1;
                }
                if (!ExpectNumber(called, &node.arg1)) return -1;
                if (tok_.kind == Tok::Comma) {
                    if (!Advance()) return -1;
                    if (tok_.kind != Tok::Text || tok_.spelling.size() != 1) {
                        return FailNode(tok_.pos,
                                        called + " fills with one character in quotes, found " +
                                            Describe(tok_));
                    }
                    node.fill = tok_.spelling[0];
                    if (!Advance()) return -1;
                }
                node.width = node.arg1;
                break;
            }
            case Shape::Iif: {
                const int condition = ParseOr();
                if (condition < 0 || !RequireLogical(condition, called)) return -1;
                if (!Expect(Tok::Comma, called, "\",\" and two values")) return -1;
                const int yes = ParseOr();
                if (yes < 0 || !Expect(Tok::Comma, called, "\",\" and a second value")) return -1;
                const int no = ParseOr();
                if (no < 0) return -1;
                if (At(yes).logical != At(no).logical) {
                    return FailNode(At(no).pos, called + " needs two values of one kind, found " +
                                                    (At(yes).logical ? "a logical value and text"
                                                                     : "text and a logical value"));
                }
                operands = {condition, yes, no};
                node.logical = At(yes).logical;
                node.op = node.logical ? Op::IifLogical : Op::IifText;
                node.width = node.logical ? 1 : std::max(At(yes).width, At(no).width);
                break;
            }
        }
        if (tok_.kind != Tok::RParen) {
            return FailNode(tok_.pos, "expected \")\" to close the \"(\" at position " +
                                          std::to_string(open) + ", found " + Describe(tok_));
        }
        --depth_;
        if (!Advance()) return -1;
        return Add(node, operands);
    }

    static constexpr int64_t kMaxTextWidth = 65535;
    static constexpr int kMaxScratch = 1 << 20;

    std::string_view text_;
    const std::vector<FieldInfo>& fields_;
    Program* out_;
    Token tok_;
    size_t next_ = 0;
    int depth_ = 0;
    int scratchUsed_ = 0;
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
    impl_->program.Begin();
    return impl_->program.Test(impl_->program.root, record);
}

void Expression::EvalKey(const char* record, char* out) const {
    if (!impl_) return;
    const Node& root = impl_->program.nodes[impl_->program.root];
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
    const Node& root = impl_->program.nodes[impl_->program.root];
    impl_->program.Begin();
    if (root.logical) {
        key->assign(1, impl_->program.Test(impl_->program.root, record) ? 'T' : 'F');
        return;
    }
    // resize() only allocates when the key has never been this long.
    key->resize(static_cast<size_t>(root.width));
    const int length = impl_->program.BuildText(impl_->program.root, record, key->data());
    std::memset(key->data() + length, ' ', static_cast<size_t>(root.width - length));
}

}  // namespace xbase
