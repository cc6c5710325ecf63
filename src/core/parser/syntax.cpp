// Recursive-descent reader of the formula language, from the loosest binding to the tightest:
//   sum    := term (('+' | '-') term)*
//   term   := factor (('*' | '/') factor)*
//   factor := ('+' | '-') factor | power
//   power  := atom ('**' factor)?
//   atom   := number | name | np.name | call | '(' sum ')'
//   call   := (name | np.name) '(' [sum (',' sum)*] ')'
#include "core/parser/syntax.h"

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include <algorithm>

namespace vx::parser {
namespace {

// Turns formula text into a vector of nodes and the index of its root, in two passes: the text is
// first cut into tokens, then one method per grammar level, from sum() down to atom(), consumes
// them. Each method returns the index of the node for what it read, and operands are appended
// before the node that uses them. All of them share the token position, the nesting count and the
// node list of one Reader, which serves a single text. Any failure throws SyntaxError, which run()
// turns into Formula::error, so callers test ok() instead of catching.
enum class Tok : uint8_t {
    Number,
    Name,
    Plus,
    Minus,
    Star,
    Power,
    Slash,
    LParen,
    RParen,
    Comma,
    Dot,
    End
};

struct Token {
    Tok kind;
    size_t offset;  // byte offset in the text
    size_t length;
    double number = 0.0;
};

// Internal to the reader: it is thrown from any depth of the recursion and caught only in
// Reader::run().
struct SyntaxError {
    std::string message;
};

Node node_of(NodeKind kind) {
    Node n;
    n.kind = kind;
    return n;
}

// These tests cover ASCII only and ignore the locale. Bytes of multi-byte UTF-8 characters match
// none of them, so an accented letter ends up as an unexpected character in tokenize().
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_name_char(char c) {
    return is_name_start(c) || is_digit(c);
}

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Nodes and root are handed over only after the whole text has been read, so a Formula holds
    // either a complete tree or an error. Exceptions other than SyntaxError, such as bad_alloc,
    // pass through.
    Formula run() {
        Formula f;
        try {
            if (text_.size() > MAX_FORMULA_LENGTH)
                throw SyntaxError{fmt::format("fórmula longa demais ({} caracteres; o máximo é {})",
                                              text_.size(), MAX_FORMULA_LENGTH)};
            tokenize();
            // tokenize() always adds an End token, so a single token means the text was empty or
            // blank.
            if (tokens_.size() == 1) throw SyntaxError{"fórmula vazia"};
            int32_t root = sum();
            // sum() stops at the first token it cannot use. In "2(3)" it returns after the 2, and
            // the '(' left over is reported here, as there is no implied multiplication.
            if (peek().kind != Tok::End) unexpected(peek());
            f.nodes = std::move(nodes_);
            f.root = root;
        } catch (const SyntaxError& e) {
            f.nodes.clear();
            f.root = -1;
            f.error = e.message;
        }
        return f;
    }

  private:
    // Position as the user counts it: characters (not bytes), from 1.
    int32_t position(size_t offset) const {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. In "é+" the plus
        // sign is at byte offset 2, but the result is 2, because é takes two bytes and counts
        // once.
        int32_t n = 1;
        for (size_t i = 0; i < offset && i < text_.size(); ++i)
            if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++n;
        return n;
    }

    // The lead byte tells how long the UTF-8 character is, so the message quotes it whole instead
    // of a broken first byte. substr cuts the length at the end of the text.
    std::string char_at(size_t offset) const {
        size_t len = 1;
        auto c = static_cast<unsigned char>(text_[offset]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        return std::string(text_.substr(offset, len));
    }

    [[noreturn]] void fail_at(size_t offset, const std::string& what) const {
        throw SyntaxError{fmt::format("erro de sintaxe na posição {}: {}", position(offset), what)};
    }

    // Each token records its byte offset and length, which later serve for names and error
    // positions. A sign is a token of its own, never part of a number, except inside an exponent
    // such as 1e-3.
    void tokenize() {
        size_t i = 0;
        const size_t n = text_.size();
        while (i < n) {
            char c = text_[i];
            if (is_blank(c)) {
                ++i;
                continue;
            }
            size_t start = i;
            // A dot starts a number only when a digit follows, as in ".5"; otherwise it becomes
            // the Dot token used by "np.name".
            if (is_digit(c) || (c == '.' && i + 1 < n && is_digit(text_[i + 1]))) {
                while (i < n && is_digit(text_[i])) ++i;
                if (i < n && text_[i] == '.') {
                    ++i;
                    while (i < n && is_digit(text_[i])) ++i;
                }
                if (i < n && (text_[i] == 'e' || text_[i] == 'E')) {
                    // j looks ahead past the 'e' and an optional sign, and i moves only once a
                    // digit is found. For "1e+" there is none, and the message quotes all three
                    // characters.
                    size_t j = i + 1;
                    if (j < n && (text_[j] == '+' || text_[j] == '-')) ++j;
                    if (j < n && is_digit(text_[j])) {
                        while (j < n && is_digit(text_[j])) ++j;
                        i = j;
                    } else {
                        fail_at(start, fmt::format("número mal formado '{}'",
                                                   text_.substr(start, j - start)));
                    }
                }
                // A number must not run into a name or another dot: "2x" and "1.2.3" are rejected
                // here, the latter quoted as '1.2.', up to the first offending character.
                if (i < n && (is_name_char(text_[i]) || text_[i] == '.'))
                    fail_at(start, fmt::format("número mal formado '{}'",
                                               text_.substr(start, i - start + 1)));
                double v = 0.0;
                fast_float::from_chars(text_.data() + start, text_.data() + i, v);
                tokens_.push_back({Tok::Number, start, i - start, v});
                continue;
            }
            if (is_name_start(c)) {
                while (i < n && is_name_char(text_[i])) ++i;
                tokens_.push_back({Tok::Name, start, i - start});
                continue;
            }
            Tok kind;
            size_t len = 1;
            switch (c) {
                case '+':
                    kind = Tok::Plus;
                    break;
                case '-':
                    kind = Tok::Minus;
                    break;
                case '*':
                    // Two stars must be taken together, or "a**b" would be read as two
                    // multiplication signs.
                    if (i + 1 < n && text_[i + 1] == '*') {
                        kind = Tok::Power;
                        len = 2;
                    } else {
                        kind = Tok::Star;
                    }
                    break;
                case '/':
                    kind = Tok::Slash;
                    break;
                case '(':
                    kind = Tok::LParen;
                    break;
                case ')':
                    kind = Tok::RParen;
                    break;
                case ',':
                    kind = Tok::Comma;
                    break;
                case '.':
                    kind = Tok::Dot;
                    break;
                case '^':
                    // fail_at() does not return, so this case needs no break and kind is set
                    // whenever the switch is left.
                    fail_at(i, "'^' não é um operador; a potência se escreve '**'");
                default:
                    fail_at(i, fmt::format("caractere inesperado '{}'", char_at(i)));
            }
            tokens_.push_back({kind, start, len});
            i += len;
        }
        // The closing End token lets peek() work without a bounds check. Only atom() can take it,
        // and that throws at once, so pos_ never runs past the end.
        tokens_.push_back({Tok::End, n, 0});
    }

    const Token& peek() const { return tokens_[pos_]; }
    // The returned reference stays valid through the whole parse because tokens_ no longer changes
    // after tokenize().
    const Token& take() { return tokens_[pos_++]; }
    std::string_view text_of(const Token& t) const { return text_.substr(t.offset, t.length); }

    [[noreturn]] void unexpected(const Token& t) const {
        if (t.kind == Tok::End) fail_at(t.offset, "a fórmula termina antes de completa");
        if (t.kind == Tok::RParen) fail_at(t.offset, "')' sem '(' correspondente");
        fail_at(t.offset, fmt::format("'{}' inesperado", text_of(t)));
    }

    // Counts one level of recursion for as long as it lives. Every way back into the grammar (a
    // sign, an exponent, a parenthesis, a call) holds one, so MAX_NESTING bounds the stack used; a
    // new recursive rule needs one too.
    struct Nest {
        explicit Nest(Reader& reader, size_t offset) : r(reader) {
            if (++r.nest_ > MAX_NESTING)
                r.fail_at(offset, fmt::format("expressão aninhada demais (o máximo é {} níveis)",
                                              MAX_NESTING));
        }
        ~Nest() { --r.nest_; }
        Reader& r;
    };

    // depth_ runs parallel to nodes_ and holds the height of each subtree. Nest does not see
    // chains, since they are read in a loop, but the tree grows with them: "a+b+c" has depth 3 at
    // nesting 0, so this limit is checked separately.
    int32_t add_node(Node node, size_t offset) {
        int depth = 1;
        for (int32_t a : node.args) depth = std::max(depth, depth_[static_cast<size_t>(a)] + 1);
        if (depth > MAX_TREE_DEPTH)
            fail_at(offset, fmt::format("expressão longa ou aninhada demais (o máximo é {} níveis)",
                                        MAX_TREE_DEPTH));
        node.pos = position(offset);
        nodes_.push_back(std::move(node));
        depth_.push_back(depth);
        return static_cast<int32_t>(nodes_.size() - 1);
    }

    int32_t binary(NodeKind kind, int32_t a, int32_t b, size_t offset) {
        Node n = node_of(kind);
        n.args = {a, b};
        return add_node(std::move(n), offset);
    }

    // The loop folds to the left, with the result so far as left operand: 8-3-2 becomes (8-3)-2 =
    // 3.
    int32_t sum() {
        int32_t left = term();
        while (peek().kind == Tok::Plus || peek().kind == Tok::Minus) {
            const Token& op = take();
            int32_t right = term();
            left = binary(op.kind == Tok::Plus ? NodeKind::Add : NodeKind::Sub, left, right,
                          op.offset);
        }
        return left;
    }

    // Groups to the left like sum(): 8/4/2 is (8/4)/2 = 1. Operands come from factor(), so "2*-3"
    // is accepted.
    int32_t term() {
        int32_t left = factor();
        while (peek().kind == Tok::Star || peek().kind == Tok::Slash) {
            const Token& op = take();
            int32_t right = factor();
            left = binary(op.kind == Tok::Star ? NodeKind::Mul : NodeKind::Div, left, right,
                          op.offset);
        }
        return left;
    }

    // A sign binds looser than '**', because its operand is read by factor(), which goes on to
    // power(): -2**2 is -(2**2) = -4.
    int32_t factor() {
        const Token& t = peek();
        if (t.kind == Tok::Plus) {
            Nest guard(*this, t.offset);
            take();
            return factor();  // a plus sign changes nothing
        }
        if (t.kind == Tok::Minus) {
            Nest guard(*this, t.offset);
            take();
            int32_t operand = factor();
            Node n = node_of(NodeKind::Negate);
            n.args = {operand};
            return add_node(std::move(n), t.offset);
        }
        return power();
    }

    int32_t power() {
        int32_t base = atom();
        if (peek().kind == Tok::Power) {
            const Token& op = take();
            Nest guard(*this, op.offset);
            // Calling factor() rather than atom() makes 2**3**2 read as 2**(3**2) = 512 and allows
            // 2**-1.
            int32_t exponent = factor();  // right-grouping, and the exponent may carry a sign
            return binary(NodeKind::Pow, base, exponent, op.offset);
        }
        return base;
    }

    // Takes its token unconditionally; one that cannot start an operand, End included, is an
    // error.
    int32_t atom() {
        const Token& t = take();
        switch (t.kind) {
            case Tok::Number: {
                Node n = node_of(NodeKind::Number);
                n.number = t.number;
                return add_node(std::move(n), t.offset);
            }
            case Tok::Name:
                return name_or_call(t);
            case Tok::LParen: {
                Nest guard(*this, t.offset);
                int32_t inner = sum();
                if (peek().kind != Tok::RParen) {
                    // When the text runs out, the error points at the opening parenthesis, which
                    // is the one lacking a partner; any other token is reported where it stands.
                    if (peek().kind == Tok::End) fail_at(t.offset, "'(' sem ')' correspondente");
                    unexpected(peek());
                }
                take();
                // Parentheses leave no node of their own; the grouping is already in the shape of
                // the tree.
                return inner;
            }
            default:
                unexpected(t);
        }
    }

    // Starts as a plain name, becomes a Member after "np." and a Call when '(' follows; qualified
    // stays set, so sin(x) and np.sin(x) remain distinguishable. Whether the name exists is not
    // checked here.
    int32_t name_or_call(const Token& t) {
        Node n = node_of(NodeKind::Name);
        n.name = std::string(text_of(t));
        if (peek().kind == Tok::Dot) {
            const Token& dot = take();
            if (n.name != "np")
                fail_at(dot.offset,
                        fmt::format("'{}' não admite nome qualificado; só 'np' admite", n.name));
            if (peek().kind != Tok::Name)
                fail_at(dot.offset, "depois de 'np.' é preciso o nome de um membro");
            n.name = std::string(text_of(take()));
            n.qualified = true;
            n.kind = NodeKind::Member;
        }
        if (peek().kind == Tok::LParen) {
            const Token& open = take();
            Nest guard(*this, open.offset);
            n.kind = NodeKind::Call;
            // An empty argument list is accepted, but after a comma sum() needs another argument,
            // so "f(a,)" fails.
            if (peek().kind != Tok::RParen) {
                while (true) {
                    n.args.push_back(sum());
                    if (peek().kind == Tok::Comma) {
                        take();
                        continue;
                    }
                    if (peek().kind == Tok::RParen) break;
                    if (peek().kind == Tok::End) fail_at(open.offset, "'(' sem ')' correspondente");
                    unexpected(peek());
                }
            }
            take();
        }
        // The node carries the position of the first name, so an error about np.sin points at
        // "np", not at the member or the parenthesis.
        return add_node(std::move(n), t.offset);
    }

    std::string_view text_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
    int nest_ = 0;
    std::vector<Node> nodes_;
    std::vector<int> depth_;
};

}  // namespace

// The text is needed only during the call, as the nodes keep their own copies of the names.
Formula parse_formula(std::string_view text) {
    return Reader(text).run();
}

}  // namespace vx::parser
