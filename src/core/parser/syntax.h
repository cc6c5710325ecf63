#pragma once
// The grammar of the formula language: text to a tree of nodes kept in one vector.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::parser {

// Limits that keep pathological text from exhausting the stack or the memory.
inline constexpr size_t MAX_FORMULA_LENGTH = 100000;  // characters
inline constexpr int MAX_NESTING = 200;               // parentheses, calls, signs, exponents
inline constexpr int MAX_TREE_DEPTH = 1000;           // depth of the tree, chains included

enum class NodeKind : uint8_t {
    Number,  // number
    Name,    // name
    Member,  // np.name used as a value
    Call,    // name(args) or np.name(args); `qualified` tells which
    Negate,  // -a
    Add,
    Sub,
    Mul,
    Div,
    Pow,
};

struct Node {
    NodeKind kind = NodeKind::Number;
    bool qualified = false;
    int32_t pos = 0;  // 1-based position in the text
    double number = 0.0;
    std::string name;
    std::vector<int32_t> args;  // operands or call arguments (indices into Formula::nodes)
};

struct Formula {
    std::vector<Node> nodes;
    int32_t root = -1;
    std::string error;  // the syntax error, when the text is not a well-formed formula
    bool ok() const { return root >= 0; }
};

Formula parse_formula(std::string_view text);

}  // namespace vx::parser
