#include "cli/rows.h"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "base/error.h"

namespace vx::cli {

Row& Row::set(const std::string& key, Value v) {
    for (auto& [k, old] : cells_)
        if (k == key) {
            old = std::move(v);
            return *this;
        }
    cells_.emplace_back(key, std::move(v));
    return *this;
}

const Value* Row::get(const std::string& key) const {
    for (const auto& [k, v] : cells_)
        if (k == key) return &v;
    return nullptr;
}

std::string csv_field(const Value& v, char separator) {
    if (const double* d = std::get_if<double>(&v))
        return std::isfinite(*d) ? fmt::format("{}", *d) : "";
    if (const long long* i = std::get_if<long long>(&v)) return std::to_string(*i);
    const std::string& s = std::get<std::string>(v);
    if (s.find_first_of(std::string("\"\r\n") + separator) == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

std::string text_of(const Value& v) {
    if (const std::string* s = std::get_if<std::string>(&v)) return *s;
    return csv_field(v);
}

void write_csv(std::ostream& out, const std::vector<Row>& rows, char separator) {
    std::vector<std::string> header;
    std::set<std::string> seen;
    for (const Row& r : rows)
        for (const auto& [k, v] : r.cells())
            if (seen.insert(k).second) header.push_back(k);
    for (size_t i = 0; i < header.size(); ++i)
        out << (i ? std::string(1, separator) : "") << csv_field(header[i], separator);
    out << '\n';
    for (const Row& r : rows) {
        for (size_t i = 0; i < header.size(); ++i) {
            if (i) out << separator;
            if (const Value* v = r.get(header[i])) out << csv_field(*v, separator);
        }
        out << '\n';
    }
}

void write_json_lines(std::ostream& out, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        for (const auto& [k, v] : r.cells()) {
            if (const double* d = std::get_if<double>(&v))
                j[k] = std::isfinite(*d) ? nlohmann::ordered_json(*d) : nlohmann::ordered_json();
            else if (const long long* i = std::get_if<long long>(&v))
                j[k] = *i;
            else
                j[k] = std::get<std::string>(v);
        }
        out << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }
}

std::vector<Row> read_csv(const std::string& text, char separator) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == separator) {
            record.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (any || !field.empty()) {
                record.push_back(std::move(field));
                records.push_back(std::move(record));
            }
            record.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (quoted) throw Error("CSV com aspas sem fechamento.");
    if (any || !field.empty()) {
        record.push_back(std::move(field));
        records.push_back(std::move(record));
    }
    std::vector<Row> rows;
    if (records.empty()) return rows;
    const std::vector<std::string>& header = records.front();
    for (size_t r = 1; r < records.size(); ++r) {
        Row row;
        for (size_t k = 0; k < records[r].size() && k < header.size(); ++k)
            if (!records[r][k].empty()) row.set(header[k], records[r][k]);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace vx::cli
