// Parsing and evaluating key context predicates: a recursive descent over the tokens, and an
// evaluation on each leading part of a context stack.

#include "ui-framework/key_context_predicate.hpp"

#include <cctype>

namespace kui {

// One node of a parsed predicate. A name node uses only its text, a negation only its left child,
// and the other two kinds need both children. Nodes are const once linked, so copies of a
// predicate can share a tree.
struct KeyContextPredicate::Node {
    enum class Kind { name, negation, conjunction, disjunction };
    Kind kind = Kind::name;
    std::string name;
    std::shared_ptr<const Node> left;
    std::shared_ptr<const Node> right;
};

namespace {

using Node = KeyContextPredicate::Node;
using NodePtr = std::shared_ptr<const Node>;

// The cast matters: isalnum is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
bool is_name_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// One method per precedence level: || binds loosest, then &&, then ! and parentheses. Thus a || b
// && !c reads as a || (b && (!c)). The parser only views the text, which must outlive it.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::expected<NodePtr, UiError> parse_all() {
        auto node = parse_disjunction();
        if (!node)
            return node;
        // A valid start is not enough: for "a b" the descent ends after a, and the remaining b is
        // refused here.
        skip_spaces();
        if (position_ != text_.size())
            return refuse("unexpected text after the predicate");
        return node;
    }

  private:
    std::unexpected<UiError> refuse(std::string_view why) const {
        return std::unexpected(
            UiError{"invalid key context \"" + std::string(text_) + "\": " + std::string(why)});
    }

    void skip_spaces() {
        while (position_ < text_.size() && text_[position_] == ' ')
            ++position_;
    }

    // Consumes the token only on a match, though leading spaces are skipped either way. At the end
    // of the text substr yields an empty view, so the comparison fails without reading past it.
    bool take(std::string_view token) {
        skip_spaces();
        if (text_.substr(position_, token.size()) != token)
            return false;
        position_ += token.size();
        return true;
    }

    static NodePtr join(Node::Kind kind, NodePtr left, NodePtr right) {
        auto node = std::make_shared<Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    std::expected<NodePtr, UiError> parse_disjunction() {
        auto left = parse_conjunction();
        // The loop groups from the left, so a || b || c becomes (a || b) || c. An error on either
        // side is returned unchanged, keeping the message from where it arose.
        while (left && take("||")) {
            auto right = parse_conjunction();
            if (!right)
                return right;
            left = join(Node::Kind::disjunction, std::move(*left), std::move(*right));
        }
        return left;
    }

    std::expected<NodePtr, UiError> parse_conjunction() {
        auto left = parse_unary();
        while (left && take("&&")) {
            auto right = parse_unary();
            if (!right)
                return right;
            left = join(Node::Kind::conjunction, std::move(*left), std::move(*right));
        }
        return left;
    }

    std::expected<NodePtr, UiError> parse_unary() {
        if (take("!")) {
            // Calling itself allows repeated negation such as !!a, and makes ! apply to the next
            // operand only: !a && b is (!a) && b.
            auto operand = parse_unary();
            if (!operand)
                return operand;
            return join(Node::Kind::negation, std::move(*operand), nullptr);
        }
        if (take("(")) {
            // Inside parentheses parsing restarts at the loosest level, so any full predicate may
            // stand there.
            auto inner = parse_disjunction();
            if (!inner)
                return inner;
            if (!take(")"))
                return refuse("a parenthesis is not closed");
            return inner;
        }
        return parse_name();
    }

    std::expected<NodePtr, UiError> parse_name() {
        skip_spaces();
        const std::size_t start = position_;
        while (position_ < text_.size() && is_name_character(text_[position_]))
            ++position_;
        // Reached by empty text, by a missing operand as in "a &&", and by any character that
        // cannot start a name.
        if (position_ == start)
            return refuse("a context name is missing");
        auto node = std::make_shared<Node>();
        node->name = std::string(text_.substr(start, position_ - start));
        return node;
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

// Evaluates the node on the stack's first `length` contexts.
bool evaluate(const Node& node, const std::vector<SharedString>& stack, std::size_t length) {
    switch (node.kind) {
        case Node::Kind::name:
            // A name is compared with the last context of the part only. On the stack [editor,
            // menu], menu holds at length 2, editor at length 1, and no name holds at length 0.
            return length > 0 && stack[length - 1].view() == node.name;
        case Node::Kind::conjunction:
            return evaluate(*node.left, stack, length) && evaluate(*node.right, stack, length);
        case Node::Kind::disjunction:
            return evaluate(*node.left, stack, length) || evaluate(*node.right, stack, length);
        case Node::Kind::negation:
            // The operand must fail on each leading part, the empty one included, and not just on
            // the full length. At length 2 of [menu, editor], !menu is false because menu holds at
            // length 1.
            for (std::size_t part = 0; part <= length; ++part)
                if (evaluate(*node.left, stack, part))
                    return false;
            return true;
    }
    return false;
}

}  // namespace

std::expected<KeyContextPredicate, UiError> KeyContextPredicate::parse(std::string_view text) {
    auto root = Parser(text).parse_all();
    if (!root)
        return std::unexpected(root.error());
    KeyContextPredicate out;
    // The text is copied, as the caller's view may not last; the nodes already own their names.
    out.text_ = std::string(text);
    out.root_ = std::move(*root);
    return out;
}

std::optional<std::size_t> KeyContextPredicate::deepest_match(
    const std::vector<SharedString>& stack) const {
    // Tries the longest part first and ends with length 0. The decrement sits in the condition so
    // that the unsigned counter can reach 0 inside the body. For editor on [editor, menu], length
    // 2 fails and 1 is returned.
    for (std::size_t length = stack.size() + 1; length-- > 0;)
        if (evaluate(*root_, stack, length))
            return length;
    return std::nullopt;
}

}  // namespace kui
