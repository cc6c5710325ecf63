// Parameter texts: one or more lines of name=value pieces separated by commas, and an optional
// note line beginning with "BOX=".
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/parser/compiled.h"
#include "core/parser/evaluate.h"
#include "core/parser/syntax.h"
#include "core/parser_engine.h"

namespace vx {
namespace {

// Views into the set's arrays survive its growth only if growing moves them.
static_assert(std::is_nothrow_move_constructible_v<ParameterSet::Entry>);

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        out.push_back(
            s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return out;
}

bool is_note_line(std::string_view line) {
    if (line.size() < 4) return false;
    const char* box = "box=";
    for (size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != box[i]) return false;
    return true;
}

std::string note_text(std::string_view rest) {
    std::string out;
    rest = trim(rest);
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += rest[i];
        }
    }
    return out;
}

}  // namespace

ParameterSet ParserEngine::parse_parameters(std::string_view text_content) const {
    ParameterSet result;
    // Value texts by name, in the order the names first appear (a later assignment keeps the
    // earlier place).
    std::vector<std::pair<std::string, std::string>> assigned;
    std::unordered_map<std::string, size_t> place;

    // Any of \n, \r\n and \r ends a line; the empty lines this makes are skipped below.
    std::string text(trim(text_content));
    std::replace(text.begin(), text.end(), '\r', '\n');
    for (std::string_view raw : split(text, '\n')) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.find('=') == std::string_view::npos) continue;
        if (is_note_line(line)) {
            result.set_note(note_text(line.substr(4)));
            continue;
        }
        for (std::string_view piece : split(line, ',')) {
            piece = trim(piece);
            const size_t eq = piece.find('=');
            if (eq == std::string_view::npos) continue;
            std::string name(trim(piece.substr(0, eq)));
            if (name.empty()) continue;
            std::string value(trim(piece.substr(eq + 1)));
            auto [it, fresh] = place.try_emplace(name, assigned.size());
            if (fresh)
                assigned.emplace_back(std::move(name), std::move(value));
            else
                assigned[it->second].second = std::move(value);
        }
    }

    // Evaluate in that order: each value sees the namespace and the parameters before it, but
    // not x or y. What cannot be computed now is kept as a formula for evaluation time. The
    // whole text shares one budget, so its arrays together stay bounded.
    std::unordered_map<std::string, size_t> index;
    std::vector<parser::Slot> slots;
    slots.reserve(assigned.size());  // slots view values they own: no reallocation
    parser::Budget budget;
    for (auto& [name, formula_text] : assigned) {
        if (name == ParameterSet::NOTE_KEY) continue;
        parser::Formula f = parser::parse_formula(formula_text);
        if (!f.ok()) continue;  // not a formula at all: dropped
        const size_t slot = slots.size();
        index.emplace(name, slot);
        slots.emplace_back();
        parser::Scope scope{nullptr, nullptr, &index, &slots, slot, &budget};
        try {
            Value v = parser::evaluate(f, scope);
            if (v.is_scalar() && !v.is_complex()) {
                result.set(name, v.scalar().real());
                slots[slot].own(std::move(v));
            } else if (!v.is_complex() && v.shape() == Value::Shape::Vector) {
                // Kept once, in the set; the later parameters see it through a view.
                result.set(name, v.real_array());
                v = Value();
                slots[slot].refer(parser::ArrayRef::of(std::get<Array>(*result.find(name))));
            } else {
                result.set(name, DeferredParameter{formula_text});
            }
        } catch (const std::exception&) {
            result.set(name, DeferredParameter{formula_text});
        }
    }
    return result;
}

namespace parser {

PreparedParameters::PreparedParameters(const ParameterSet& s) : set(s) {
    deferred.resize(set.size());
    for (size_t i = 0; i < set.size(); ++i) {
        const auto& e = set.entries()[i];
        index.emplace(e.name, i);
        if (const auto* d = std::get_if<DeferredParameter>(&e.value))
            deferred[i] = parse_formula(d->formula);
    }
}

std::vector<bool> PreparedParameters::needed_by(const Formula& f) const {
    std::vector<bool> needed(set.size(), false);
    auto mark = [&](const Formula& g, size_t visible) {
        for (const Node& n : g.nodes) {
            if (n.kind != NodeKind::Name) continue;
            auto it = index.find(n.name);
            if (it != index.end() && it->second < visible) needed[it->second] = true;
        }
    };
    mark(f, set.size());
    // A deferred parameter sees only those before it: one pass from the last one back.
    for (size_t i = set.size(); i-- > 0;)
        if (needed[i] && deferred[i]) mark(*deferred[i], i);
    return needed;
}

std::vector<Slot> PreparedParameters::resolve(const ArrayRef* x, const ArrayRef* y, Budget& budget,
                                              const std::vector<bool>* needed) const {
    std::vector<Slot> slots(set.size());
    for (size_t i = 0; i < set.size(); ++i) {
        const ParameterValue& v = set.entries()[i].value;
        if (const auto* d = std::get_if<double>(&v)) {
            slots[i].refer(ArrayRef::of(*d));
        } else if (const auto* a = std::get_if<Array>(&v)) {
            slots[i].refer(ArrayRef::of(*a));
        } else if (const auto* g = std::get_if<Grid>(&v)) {
            slots[i].refer(ArrayRef::of(*g));
        } else if (!needed || (*needed)[i]) {
            Scope scope{x, y, &index, &slots, i, &budget};
            try {
                slots[i].own(evaluate(*deferred[i], scope));
            } catch (const BudgetExceeded& e) {
                slots[i].why = e.what();  // no number, and the formula that uses it says why
            } catch (const std::exception&) {
                // no number: a formula that uses it fails
            }
        }
    }
    return slots;
}

}  // namespace parser
}  // namespace vx
