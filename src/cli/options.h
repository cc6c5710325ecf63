#pragma once
// The command line of vornelux-cli: a subcommand, its options and its files.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vx::cli {

struct Options {
    std::string command;
    std::vector<std::string> files;
    std::map<std::string, std::string> values;  // --name value
    std::set<std::string> flags;                // --name

    bool flag(const std::string& name) const { return flags.count(name) > 0; }
    std::optional<std::string> value(const std::string& name) const;
    // The value read as a number; throws vx::Error naming the option when it is not one.
    std::optional<double> number(const std::string& name) const;
    std::optional<int> integer(const std::string& name) const;
};

// A whole text read as a number without the locale, or nothing.
std::optional<double> parse_double(const std::string& text);

// Which options take a value and which are flags, per subcommand ("" for the common ones).
struct OptionSpec {
    std::set<std::string> with_value;
    std::set<std::string> flags;
};

// Splits the arguments after the subcommand's name into options and files. Throws vx::Error for an
// unknown option or a missing value, naming it.
Options parse(const std::vector<std::string>& args, const OptionSpec& spec);

}  // namespace vx::cli
