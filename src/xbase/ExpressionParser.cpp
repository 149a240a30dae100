// The parser of the expression language: it reads an expression into the
// compiled program (ExpressionProgram.h), then rewrites the program so that a
// text written more than once is built once an evaluation and a chain of
// literals looked for in one text becomes one node.

#include "xbase/ExpressionParser.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/Ascii.h"

namespace xbase::expr {
namespace {

// Parentheses, not and function calls nest at most this deep; the parser and
// the evaluator recurse once per level.
constexpr int kMaxNesting = 100;

// Blanks separate tokens and are skipped before each one; any other byte below 0x21 is refused by
// Advance as an unexpected byte.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// A letter of a name or word.
bool IsLetter(char c) {
    return IsAsciiLetter(c) || c == '_';
}

// Kinds of token Advance produces. Several spellings share a kind: "#", "!=" and "<>" are all Ne;
// "!", NOT and .NOT. are all Not; .T. and .Y. give True, and .F. and .N. give False, in any case.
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

// One token: its kind, where it starts in the expression counting from 1, and a view into the
// expression text, so its spelling is valid only while that text lives.
struct Token {
    Tok kind = Tok::End;
    int pos = 0;                // 1-based
    std::string_view spelling;  // as written (a text token without its quotes)
};

// Recursive-descent parser that reads tokens one at a time through Advance and appends nodes
// straight into the Program it is given; each parse step leaves tok_ on the first token it did not
// use. Errors are not thrown: the failing step records a Status through Fail and returns -1 or
// false, and every caller passes that straight up.
class Parser {
  public:
    Parser(std::string_view text, const std::vector<FieldInfo>& fields, Program* out)
        : text_(text), fields_(fields), out_(out) {}

    // Primes the first token, parses a whole "or" expression and requires that nothing follows it;
    // only then is the root stored and the program rewritten, so Simplify always works on a
    // complete, well-typed program. Example: "A = B )" parses A = B, then stops at ")" with
    // unexpected ")".
    Status Run() {
        if (!Advance()) return error_;
        int root = ParseOr();
        if (root < 0) return error_;
        if (tok_.kind != Tok::End) {
            Fail(tok_.pos, "unexpected " + Describe(tok_));
            return error_;
        }
        out_->root = root;
        Simplify();
        return Status::Ok();
    }

  private:
    // --- Tokens -------------------------------------------------------------

    bool Advance() {
        // Reads the token that begins at or after next_ into tok_ and moves next_ past it. It
        // returns false only after recording an error. At the end of the text it gives an End
        // token whose position is one past the last byte, e.g. position 6 for "A = B".
        size_t i = next_;
        while (i < text_.size() && IsBlank(text_[i])) ++i;
        tok_ = Token{Tok::End, static_cast<int>(i) + 1, {}};
        if (i >= text_.size()) {
            next_ = i;
            return true;
        }
        const char c = text_[i];
        const size_t start = i;
        // Sets tok_ to `length` bytes from `start` and moves past them; every branch that ends in
        // a token returns through here except text in quotes.
        auto one = [&](Tok kind, size_t length) {
            tok_.kind = kind;
            tok_.spelling = text_.substr(start, length);
            next_ = start + length;
            return true;
        };
        // The byte after c, or NUL at the end, lets the two-byte operators "!=", "<=", "<>" and
        // ">=" be told apart with one look-ahead.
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
            // Text runs from the opening quote to the next double quote with no escape, so a text
            // cannot hold a double quote. The spelling leaves the quotes out, and "" gives an
            // empty text.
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
                // The word must be closed by a second dot; ".and" without it, or any other word
                // between dots such as ".x.", is an error whose message shows the leading dot and
                // the word.
                if (j < text_.size() && text_[j] == '.') {
                    if (SameIgnoringCase(word, "t") || SameIgnoringCase(word, "y"))
                        return one(Tok::True, j - i + 1);
                    if (SameIgnoringCase(word, "f") || SameIgnoringCase(word, "n"))
                        return one(Tok::False, j - i + 1);
                    if (SameIgnoringCase(word, "and")) return one(Tok::And, j - i + 1);
                    if (SameIgnoringCase(word, "or")) return one(Tok::Or, j - i + 1);
                    if (SameIgnoringCase(word, "not")) return one(Tok::Not, j - i + 1);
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
        // A name starts with a letter or underscore and may go on with digits. The bare words AND,
        // OR and NOT, in any case, are operators, so a field with one of those names cannot be
        // read.
        if (IsLetter(c)) {
            size_t j = i + 1;
            while (j < text_.size() && (IsLetter(text_[j]) || IsAsciiDigit(text_[j]))) ++j;
            const std::string_view word = text_.substr(i, j - i);
            if (SameIgnoringCase(word, "and")) return one(Tok::And, j - i);
            if (SameIgnoringCase(word, "or")) return one(Tok::Or, j - i);
            if (SameIgnoringCase(word, "not")) return one(Tok::Not, j - i);
            return one(Tok::Name, j - i);
        }
        // Only runs of digits are numbers: no sign, point or exponent. ExpectNumber turns them
        // into values, and ParsePrimary refuses them anywhere else.
        if (IsAsciiDigit(c)) {
            size_t j = i + 1;
            while (j < text_.size() && IsAsciiDigit(text_[j])) ++j;
            return one(Tok::Number, j - i);
        }
        // Printable ASCII is shown as itself; any other byte, such as one of a UTF-8 sequence, is
        // shown as two hexadecimal digits, e.g. 0xC3.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x21 && u < 0x7f) {
            Fail(tok_.pos, std::string("unexpected character \"") + c + "\"");
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            Fail(tok_.pos, std::string("unexpected byte 0x") + kHex[u >> 4] + kHex[u & 15]);
        }
        return false;
    }

    // `text` in double quotes, built by appending: GCC 12 at -O3 takes
    // `"\"" + std::string(text)` for an overlapping copy and warns
    // (-Wrestrict).
    static std::string Quoted(std::string_view text) {
        std::string quoted;
        quoted.reserve(text.size() + 2);
        quoted.push_back('"');
        quoted.append(text);
        quoted.push_back('"');
        return quoted;
    }

    // Names a token for error messages: the end of the expression, a text in quotes after the word
    // "text", or anything else as written, in quotes.
    static std::string Describe(const Token& t) {
        switch (t.kind) {
            case Tok::End:
                return "end of expression";
            case Tok::Text:
                return std::string("text ").append(Quoted(t.spelling));
            default:
                return Quoted(t.spelling);
        }
    }

    // --- Errors -------------------------------------------------------------

    // Records the error at `pos`; the first one recorded is the one reported.
    void Fail(int pos, const std::string& what) {
        // Keeps the first error, so later failures while the parse steps unwind do not replace the
        // position that started it. The message carries the whole expression text.
        if (!error_.ok()) return;
        error_ = Status::Error("Bad expression at position " + std::to_string(pos) + ": " + what +
                               " (in \"" + std::string(text_) + "\")");
    }

    // For parse steps that return a node index: records the error and gives -1, the failure value
    // those steps share.
    int FailNode(int pos, const std::string& what) {
        Fail(pos, what);
        return -1;
    }

    // Nodes are looked up by index each time; a reference into out_->nodes does not survive the
    // push_back in Add.
    const Node& At(int n) const { return out_->nodes[n]; }

    // Type checks: each is true when the node has the wanted kind; otherwise it records "<op>
    // needs ..." at the node's position and is false. `op` is the operator or function as the user
    // should see it.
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
        // Appends `node` with its operands and returns its index, or -1 without appending. The
        // operands go to the end of out_->kids, so first and count name one contiguous run. They
        // already exist, so when Add runs each operand's index is lower than its reader's.
        node.first = static_cast<int>(out_->kids.size());
        node.count = static_cast<int>(operands.size());
        // Each node that builds text gets its own region of out_->scratch, width bytes from
        // node.scratch; fields and literals are read where they lie, and logical values need none.
        // Example: UPPER(NAME) with a 30-wide NAME, added when 12 bytes were used, gets bytes 12
        // to 41 and leaves 42 used.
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
        // `merged` covers only the nodes that existed before this step, so nodes
        // GatherContainments adds are not visited. An "or" merged into an earlier one is skipped,
        // since only its survivor is still read.
        const std::vector<int> merged = MergeRepeats();
        for (size_t n = 0; n < merged.size(); ++n) {
            if (out_->nodes[n].op == Op::Or && merged[n] == static_cast<int>(n)) {
                GatherContainments(static_cast<int>(n));
            }
        }
        // Sharing runs last so that it counts readers in the final shape, after repeats are merged
        // and chains gathered.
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
        // Maps a byte string made from a node's fields and merged operands to the first node with
        // that shape.
        std::map<std::string, int> byShape;
        for (size_t n = 0; n < nodes.size(); ++n) {
            const Node& node = nodes[n];
            std::string shape;
            // Appends the raw bytes of an int; shapes are only compared with each other, never
            // read back.
            auto put = [&shape](int value) {
                shape.append(reinterpret_cast<const char*>(&value), sizeof value);
            };
            put(static_cast<int>(node.op));
            put(static_cast<int>(node.cmp));
            put(node.width);
            put(node.arg1);
            put(node.arg2);
            put(node.fill);
            // Each operand is rewritten to its surviving node before the shape is taken, so two
            // UPPER(KEYS) calls whose KEYS field nodes were merged get equal shapes.
            for (int i = node.first; i < node.first + node.count; ++i) {
                kids[i] = merged[kids[i]];
                put(kids[i]);
            }
            // A literal is keyed by its text rather than its offset, since each written literal
            // gets its own offset; "AB" written twice becomes one node.
            if (node.op == Op::Literal) {
                shape.append(out_->literals, static_cast<size_t>(node.offset),
                             static_cast<size_t>(node.width));
            } else {
                put(node.offset);
            }
            // emplace keeps an existing entry, so a repeat maps to the first node of its shape and
            // a new shape maps to itself.
            merged[n] = byShape.emplace(std::move(shape), static_cast<int>(n)).first->second;
        }
        out_->root = merged[out_->root];
        return merged;
    }

    // Gathers the operands of "or" node `n` that look for a literal in one
    // and the same text into one AnyContained node. An "or" of nothing else
    // becomes that node itself.
    void GatherContainments(int n) {
        // For node k: when it is a Contains whose needle (first operand) is a literal, gives the
        // text it searches (second operand); otherwise -1.
        auto literalIn = [this](int k) {
            const Node& node = out_->nodes[k];
            if (node.op != Op::Contains) return -1;
            const int needle = out_->kids[node.first];
            return out_->nodes[needle].op == Op::Literal ? out_->kids[node.first + 1] : -1;
        };
        const Node chain = out_->nodes[n];
        // Literal needles per searched text, in the chain's order. Texts are told apart by node
        // index, which MergeRepeats made equal for texts written the same way.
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
            // An operand stays as it is when it is not such a search, or is the only search into
            // its text.
            if (text < 0 || needles[text].size() < 2) {
                operands.push_back(operand);
                continue;
            }
            // Later searches into an already gathered text are dropped; their needles are in the
            // gathered node.
            if (gathered.count(text)) continue;
            // The new node's operands: the searched text first, then its needles.
            std::vector<int> list{text};
            for (int needle : needles[text]) {
                // The empty text is contained in nothing.
                if (out_->nodes[needle].width > 0) list.push_back(needle);
            }
            auto firstByte = [this](int needle) {
                return static_cast<unsigned char>(out_->literals[out_->nodes[needle].offset]);
            };
            // Needles are ordered by first byte; the sort is stable, so needles with one first
            // byte keep the chain's order.
            std::stable_sort(list.begin() + 1, list.end(),
                             [&](int a, int b) { return firstByte(a) < firstByte(b); });
            Node any;
            any.op = Op::AnyContained;
            any.logical = true;
            any.width = 1;
            // arg1 is where this node's 257 entries start in out_->needlesFrom.
            any.arg1 = static_cast<int>(out_->needlesFrom.size());
            // Entry c counts the needles whose first byte is below c, so the sorted needles
            // starting with byte b are those numbered from entry b up to, but not including, entry
            // b+1, counting from 0. Example: needles "AB", "A", "C" sort to "AB", "A", "C"; entry
            // 65 is 0, 66 and 67 are 2, 68 is 3.
            for (int c = 0, i = 1; c <= 256; ++c) {
                while (i < static_cast<int>(list.size()) && firstByte(list[i]) < c) ++i;
                out_->needlesFrom.push_back(i - 1);
            }
            any.pos = out_->nodes[operand].pos;
            // When every operand of the "or" searched this one text, the "or" node is overwritten
            // in place and keeps its index, so its readers and the root need no change.
            if (needles[text].size() == static_cast<size_t>(chain.count)) {
                // The whole chain: the "or" node turns into the new one.
                any.first = static_cast<int>(out_->kids.size());
                any.count = static_cast<int>(list.size());
                any.pos = chain.pos;
                out_->kids.insert(out_->kids.end(), list.begin(), list.end());
                out_->nodes[n] = any;
                return;
            }
            // Otherwise the gathered node is added and takes the place of the first search into
            // its text.
            gathered[text] = Add(any, list);
            operands.push_back(gathered[text]);
        }
        // The kept and gathered operands are never more than the originals, so they are written
        // over the front of the "or"'s own run and its count is shrunk. Example: "A"$T .or. X .or.
        // "B"$T becomes AnyContained(T; "A", "B") .or. X, count 3 to 2.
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
        // readers[n] counts the operand slots that point to n among nodes reachable from the root;
        // merged-away nodes are not walked, so their slots do not count.
        std::vector<int> readers(count, 0);
        std::vector<bool> reached(count, false);
        std::vector<int> pending{out_->root};
        reached[out_->root] = true;
        while (!pending.empty()) {
            const Node& node = nodes[pending.back()];
            pending.pop_back();
            for (int i = node.first; i < node.first + node.count; ++i) {
                // A node is pushed only on its first reader, so the operands of each reachable
                // node are counted once however many nodes read it.
                if (++readers[kids[i]] == 1) {
                    reached[kids[i]] = true;
                    pending.push_back(kids[i]);
                }
            }
        }
        std::vector<int> sharedAs(count, -1);
        for (size_t n = 0; n < count; ++n) {
            // Nodes with a negative scratch are passed over; Add sets scratch only on nodes that
            // build text.
            if (readers[n] < 2 || nodes[n].scratch < 0) continue;
            Node shared;
            shared.op = Op::Shared;
            shared.width = nodes[n].width;
            shared.pos = nodes[n].pos;
            shared.first = static_cast<int>(kids.size());
            shared.count = 1;
            // arg1 is the slot in out_->shared that this Shared node uses.
            shared.arg1 = static_cast<int>(out_->shared.size());
            // The Shared node's one operand is the original node; the Shared node is appended past
            // the loop bound `count`.
            kids.push_back(static_cast<int>(n));
            nodes.push_back(shared);
            out_->shared.emplace_back();
            sharedAs[n] = static_cast<int>(nodes.size()) - 1;
        }
        if (out_->shared.empty()) return;
        // Only nodes below count are rewritten, so a Shared node's own operand still points to the
        // node it caches, not to itself. Unreached nodes are left alone.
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

    int ParseOr() { return ParseChain(Tok::Or, Op::Or, "or", &Parser::ParseAnd); }
    int ParseAnd() { return ParseChain(Tok::And, Op::And, "and", &Parser::ParseNot); }

    // Logical values read by `operand` and joined by `joiner`: one node of
    // them all (a lone operand stays as it is).
    int ParseChain(Tok joiner, Op op, const char* name, int (Parser::*operand)()) {
        // Builds one flat node for a run of the same joiner: "A .or. B .or. C" is a single Or with
        // three operands, not two nested ones. A lone operand of any kind is returned untouched;
        // only joined operands must be logical.
        const int pos = tok_.pos;
        int first = (this->*operand)();
        if (first < 0) return -1;
        if (tok_.kind != joiner) return first;
        if (!RequireLogical(first, name)) return -1;
        std::vector<int> operands{first};
        while (tok_.kind == joiner) {
            if (!Advance()) return -1;
            int next = (this->*operand)();
            if (next < 0 || !RequireLogical(next, name)) return -1;
            operands.push_back(next);
        }
        Node node;
        node.op = op;
        node.logical = true;
        node.width = 1;
        node.pos = pos;
        return Add(node, operands);
    }

    // The operand of "not" is read through ParseNot, so "not A = B" reads as not (A = B), and "not
    // not X" nests two Not nodes, each counting toward kMaxNesting.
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

    // Comparisons take text on both sides and give a logical value, so a second comparison in a
    // row fails: in "A = B = C" the left of the second "=" is the logical A = B. For "$" the left
    // operand is looked for in the right one.
    int ParseCompare() {
        int left = ParseConcat();
        if (left < 0) return -1;
        while (IsComparison(tok_.kind)) {
            const Token op = tok_;
            const std::string name = Quoted(op.spelling);
            if (!RequireText(left, name)) return -1;
            if (!Advance()) return -1;
            int right = ParseConcat();
            if (right < 0 || !RequireText(right, name)) return -1;
            Node node;
            node.logical = true;
            node.width = 1;
            // A comparison is placed at its left operand.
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
        // "+" joins texts into one Concat whose width is the sum of the parts' widths, counted in
        // 64 bits and refused past 65535. Example: a 30-wide NAME + "x" is 31 wide.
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
        // The token is copied because Advance overwrites tok_ before the node is finished.
        const Token t = tok_;
        switch (t.kind) {
            case Tok::Text: {
                Node node;
                node.op = Op::Literal;
                // A literal's bytes are copied into out_->literals, and the node keeps their
                // offset and length.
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
                // A parenthesised expression gets no node of its own; only the nesting depth is
                // counted.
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
                // A name followed by "(" is a call; any other name is a field.
                if (tok_.kind == Tok::LParen) return ParseCall(t);
                return FieldNode(t);
            }
            case Tok::End:
                return FailNode(t.pos, "expected a value, found end of expression");
            default:
                return FailNode(t.pos, "expected a value, found " + Describe(t));
        }
    }

    // Looks up the field by name in any case, and the first match in `fields` wins. Character
    // fields are read in place with their width; logical fields become one-wide logical values.
    // Widths or offsets below 1 are refused.
    int FieldNode(const Token& name) {
        for (const FieldInfo& f : fields_) {
            if (!SameIgnoringCase(f.name, name.spelling)) continue;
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

    // --- Functions ----------------------------------------------------------
    // A call reads the arguments its function's row lists, in order: the
    // first `required` always (each after the first behind a ","), the others
    // only where a "," follows. What the call gives back is then worked out
    // from them (SetResult).

    enum class Arg : uint8_t {
        None,       // past the last argument
        Text,       // a text
        Condition,  // a logical value
        Value,      // a text or a logical value
        Number,     // a whole number: node.arg1, then node.arg2
        Position,   // a whole number from 1: node.arg1
        Fill,       // one character in quotes: node.fill
    };
    struct Param {
        Arg arg = Arg::None;
        // What a missing "," before a required argument says it introduces.
        const char* named = "";
    };
    // One row of the function table: the name, matched in any case; the op the call node starts
    // with; how many params are required; and up to three params in order, ended by Arg::None.
    struct Function {
        const char* name;
        Op op;
        int required;
        Param params[3];
    };

    static const Function* FindFunction(std::string_view name) {
        // "trim" and "rtrim" both give RTrim, and "iif" starts as IifText, which SetResult may
        // turn into IifLogical. Deleted's empty params mean it takes no argument.
        static const Function kFunctions[] = {
            {"Deleted", Op::Deleted, 0, {}},
            {"upper", Op::Upper, 1, {{Arg::Text}}},
            {"lower", Op::Lower, 1, {{Arg::Text}}},
            {"trim", Op::RTrim, 1, {{Arg::Text}}},
            {"rtrim", Op::RTrim, 1, {{Arg::Text}}},
            {"ltrim", Op::LTrim, 1, {{Arg::Text}}},
            {"alltrim", Op::AllTrim, 1, {{Arg::Text}}},
            {"left", Op::Left, 2, {{Arg::Text}, {Arg::Number, "a number"}}},
            {"right", Op::Right, 2, {{Arg::Text}, {Arg::Number, "a number"}}},
            {"substr", Op::Substr, 2, {{Arg::Text}, {Arg::Position, "a position"}, {Arg::Number}}},
            {"padl", Op::PadL, 2, {{Arg::Text}, {Arg::Number, "a length"}, {Arg::Fill}}},
            {"padr", Op::PadR, 2, {{Arg::Text}, {Arg::Number, "a length"}, {Arg::Fill}}},
            {"iif",
             Op::IifText,
             3,
             {{Arg::Condition}, {Arg::Value, "two values"}, {Arg::Value, "a second value"}}},
        };
        for (const Function& f : kFunctions) {
            if (SameIgnoringCase(f.name, name)) return &f;
        }
        return nullptr;
    }

    // Expects `what` at the current token and moves past it.
    bool Expect(Tok kind, const std::string& function, const std::string& what) {
        // On a match it returns Advance's result, which is still false when the next token is bad.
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
        // Digits are added one at a time and checked after each, so a long run of digits stops as
        // soon as it passes 65535 and cannot overflow: "70000" fails on its fifth digit.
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
        // Messages use the table's spelling, e.g. "upper()", however the name was written.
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
        int given = 0;
        int numbers = 0;
        // Parameters are read in table order. A required one after the first must follow a ",",
        // and its absence is reported with param.named, e.g. left() expects "," and a number. An
        // optional one is read only if a "," comes next.
        for (const Param& param : function->params) {
            if (param.arg == Arg::None) break;
            if (given >= function->required) {
                if (tok_.kind != Tok::Comma) break;
                if (!Advance()) return -1;
            } else if (given > 0 &&
                       !Expect(Tok::Comma, called, "\",\" and " + std::string(param.named))) {
                return -1;
            }
            if (!ParseArgument(param.arg, called, &node, &operands, &numbers)) return -1;
            ++given;
        }
        // The result is worked out before the ")" is checked, so a mismatch of kinds in iif is
        // reported even when the ")" is also missing.
        if (!SetResult(called, operands, numbers, &node)) return -1;
        if (tok_.kind != Tok::RParen) {
            // With no argument read, anything but ")" means the function takes none; with one read
            // and a "," waiting, it takes only one.
            if (given == 0) {
                return FailNode(tok_.pos, called + " takes no argument, found " + Describe(tok_));
            }
            if (given == 1 && tok_.kind == Tok::Comma) {
                return FailNode(tok_.pos, called + " takes one argument");
            }
            return FailNode(tok_.pos, "expected \")\" to close the \"(\" at position " +
                                          std::to_string(open) + ", found " + Describe(tok_));
        }
        --depth_;
        if (!Advance()) return -1;
        return Add(node, operands);
    }

    // Reads one argument of a call into `node`: an operand, a number or the
    // fill character. False after recording an error.
    bool ParseArgument(Arg arg, const std::string& called, Node* node, std::vector<int>* operands,
                       int* numbers) {
        switch (arg) {
            case Arg::Number:
            case Arg::Position: {
                const int at = tok_.pos;
                // Numbers fill arg1, then arg2, in the order they are read, so SUBSTR's start is
                // arg1 and its length arg2.
                int* value = *numbers == 0 ? &node->arg1 : &node->arg2;
                ++*numbers;
                if (!ExpectNumber(called, value)) return false;
                if (arg == Arg::Position && *value < 1) {
                    Fail(at, "positions in " + called + " start at 1");
                    return false;
                }
                return true;
            }
            case Arg::Fill:
                // The fill must be a text of exactly one byte, such as "0"; "" or "ab" is refused.
                if (tok_.kind != Tok::Text || tok_.spelling.size() != 1) {
                    Fail(tok_.pos,
                         called + " fills with one character in quotes, found " + Describe(tok_));
                    return false;
                }
                node->fill = tok_.spelling[0];
                return Advance();
            default: {
                // Any other argument is a whole "or" expression, so arguments may nest calls and
                // comparisons. Value takes either kind; Text and Condition check theirs.
                const int operand = ParseOr();
                if (operand < 0) return false;
                if (arg == Arg::Text && !RequireText(operand, called)) return false;
                if (arg == Arg::Condition && !RequireLogical(operand, called)) return false;
                operands->push_back(operand);
                return true;
            }
        }
    }

    // Works out what a call gives back from its arguments (`numbers` of
    // them whole numbers). False after recording an error when they do not
    // go together.
    bool SetResult(const std::string& called, const std::vector<int>& operands, int numbers,
                   Node* node) {
        // The width of the first operand, or 0 for a call without one.
        const int width = operands.empty() ? 0 : At(operands[0]).width;
        switch (node->op) {
            case Op::Deleted:
                node->logical = true;
                node->width = 1;
                return true;
            case Op::Left:
            case Op::Right:
                // LEFT and RIGHT give at most the text's width: LEFT(NAME, 5) on a 30-wide NAME is
                // 5 wide, LEFT(NAME, 40) is 30.
                node->width = std::min(width, node->arg1);
                return true;
            case Op::Substr: {
                // SUBSTR from position p leaves width - p + 1 bytes, never below 0, and without a
                // length it takes them all. Example: a 30-wide text from 28 leaves 3, so
                // SUBSTR(NAME, 28, 10) is 3 wide and SUBSTR(NAME, 40) is 0.
                const int rest = std::max(0, width - node->arg1 + 1);
                if (numbers < 2) node->arg2 = rest;
                node->width = std::min(rest, node->arg2);
                return true;
            }
            case Op::PadL:
            case Op::PadR:
                // Padding gives exactly the asked length, whatever the text's width.
                node->width = node->arg1;
                return true;
            // Both branches must be of one kind. A text result is as wide as the wider branch,
            // e.g. branches 10 and 25 wide give 25.
            case Op::IifText: {
                const Node& yes = At(operands[1]);
                const Node& no = At(operands[2]);
                if (yes.logical != no.logical) {
                    Fail(no.pos, called + " needs two values of one kind, found " +
                                     (yes.logical ? "a logical value and text"
                                                  : "text and a logical value"));
                    return false;
                }
                node->logical = yes.logical;
                node->op = yes.logical ? Op::IifLogical : Op::IifText;
                node->width = yes.logical ? 1 : std::max(yes.width, no.width);
                return true;
            }
            default:  // the trims and case changes: as wide as their text
                node->width = width;
                return true;
        }
    }

    // Widest text a value may have, and the largest number argument.
    static constexpr int64_t kMaxTextWidth = 65535;
    // Total scratch bytes that all text-building nodes together may claim: 1 MiB.
    static constexpr int kMaxScratch = 1 << 20;

    // The expression as given; every token's spelling is a view into it.
    std::string_view text_;
    // Held by reference, so the field list must outlive the parser, which lives only within
    // CompileProgram.
    const std::vector<FieldInfo>& fields_;
    // The program whose nodes, kids, literals, scratch, needlesFrom and shared lists are appended
    // to.
    Program* out_;
    Token tok_;
    // Byte index where the next Advance starts reading.
    size_t next_ = 0;
    // Current nesting of parentheses, "not" and calls, checked against kMaxNesting.
    int depth_ = 0;
    // Scratch bytes handed out so far; also the size out_->scratch is kept at.
    int scratchUsed_ = 0;
    // The first error recorded; Fail ignores any later one.
    Status error_;
};

}  // namespace

// Compiles `text` against `fields` into `out` and returns Ok or the first error. On failure `out`
// may already hold nodes from the partial parse, and its root is not set by this call.
Status CompileProgram(std::string_view text, const std::vector<FieldInfo>& fields, Program* out) {
    return Parser(text, fields, out).Run();
}

}  // namespace xbase::expr
