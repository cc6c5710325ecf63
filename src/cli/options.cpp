/*
 * Turns command-line arguments into an Options record and reads its entries back as text, numbers
 * or integers. parse() sorts each argument into files, flags or values against the given spec and
 * keeps values as raw text. Conversion waits until number() or integer() is called, so a malformed
 * number is reported there and not by parse().
 */
#include "cli/options.h"

#include <fast_float/fast_float.h>

#include "base/error.h"

namespace vx::cli {

std::optional<std::string> Options::value(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

std::optional<double> parse_double(const std::string& text) {
    double d = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = fast_float::from_chars(text.data(), end, d);
    // An empty text fails through ec and one like 3px stops short of end, so neither passes as a
    // number.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return d;
}

std::optional<double> Options::number(const std::string& name) const {
    auto v = value(name);
    if (!v) return std::nullopt;
    auto d = parse_double(*v);
    if (!d) throw Error("Valor inválido para --" + name + ": '" + *v + "'");
    return d;
}

std::optional<int> Options::integer(const std::string& name) const {
    auto d = number(name);
    if (!d) return std::nullopt;
    if (*d != static_cast<double>(static_cast<long long>(*d)) || *d < -1e9 || *d > 1e9)
        throw Error("Valor inválido para --" + name + ": '" + *value(name) + "' (inteiro)");
    return static_cast<int>(*d);
}

Options parse(const std::vector<std::string>& args, const OptionSpec& spec) {
    Options o;
    bool only_files = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (only_files || a.size() < 2 || a[0] != '-') {
            o.files.push_back(a);
            continue;
        }
        if (a == "--") {
            only_files = true;
            continue;
        }
        // One dash or two introduce a name alike: -o loses one character, --output two.
        std::string name = a.substr(a.rfind('-', 1) == 1 ? 2 : 1);
        std::optional<std::string> inline_value;
        if (auto eq = name.find('='); eq != std::string::npos) {
            // The cut is at the first '=', so --x=a=b gives x the value a=b.
            inline_value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (name == "h") name = "help";
        if (name == "o") name = "output";
        if (name == "j") name = "jobs";
        if (spec.flags.count(name)) {
            if (inline_value) throw Error("A opção --" + name + " não leva valor.");
            o.flags.insert(name);
        } else if (spec.with_value.count(name)) {
            if (inline_value) {
                o.values[name] = *inline_value;
            } else {
                if (i + 1 >= args.size()) throw Error("Falta o valor de --" + name + ".");
                // The next argument is taken whatever it looks like, so a value may begin with a
                // dash; a repeated option keeps its last value.
                o.values[name] = args[++i];
            }
        } else {
            throw Error("Opção desconhecida: " + a);
        }
    }
    return o;
}

}  // namespace vx::cli
