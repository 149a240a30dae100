#pragma once
// The compiled form of an expression, shared by the parser that builds it
// (ExpressionParser.cpp) and the evaluator that runs it (Expression.cpp).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xbase::expr {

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

}  // namespace xbase::expr
