#include "ui/project_file.h"

#include <fmt/format.h>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "core/io/buffer.h"
#include "core/model_names.h"
#include "ui/panel/slider_row.h"
#include "ui/sidebar_ui.h"

namespace vx::project {

namespace {

using Json = nlohmann::ordered_json;

enum class Kind {
    Mode,    // the workspace mode
    Fixed,   // no control in this workspace: always the fallback
    Notes,   // the notes box: its text and one line break
    Text,    // an entry or a combo box
    Number,  // a slider's value
    Check,   // a check box as 1 or 0
    Choice,  // a combo box of fixed options: a missing or unknown text takes the fallback
    Column,  // a column choice: its name, kept until a file with that column is opened;
             // a missing key is the fallback
};

struct Member {
    const char* key;
    Kind kind;
    const char* control;  // field name of the control
    Json fallback;        // written when the panel lacks the control
};

// The members in the order they are written.
const std::vector<Member>& members() {
    static const std::vector<Member> table = {
        {"mode", Kind::Mode, "", "experimental"},
        {"graph_type", Kind::Fixed, "", ""},
        {"expression", Kind::Fixed, "", ""},
        {"params_box", Kind::Notes, "params_box", ""},
        {"xmin", Kind::Text, "xmin", "-10"},
        {"xmax", Kind::Text, "xmax", "10"},
        {"ymin", Kind::Text, "ymin", "-10"},
        {"ymax", Kind::Text, "ymax", "10"},
        {"title", Kind::Text, "title_entry", ""},
        {"xlabel", Kind::Text, "xlabel_entry", ""},
        {"ylabel", Kind::Text, "ylabel_entry", ""},
        {"zlabel", Kind::Text, "zlabel_entry", ""},
        {"cmap", Kind::Text, "cmap_selector", "viridis"},
        {"font_size", Kind::Number, "font_size_slider", 14},
        {"linewidth", Kind::Number, "linewidth_slider", 2.0},
        {"alpha", Kind::Number, "alpha_slider", 0.9},
        {"alpha_floor", Kind::Number, "alpha_floor_slider", 0.85},
        {"azim", Kind::Number, "azim_slider", 250},
        {"elev", Kind::Number, "elev_slider", 30},
        {"resolution", Kind::Number, "resolution_slider", 200},
        {"dark_mode", Kind::Check, "dark_mode", false},
        {"show_grid", Kind::Check, "show_grid", false},
        {"box_style", Kind::Check, "box_style", false},
        {"overlay_mode", Kind::Check, "overlay_mode", false},
        {"fix_axis_window", Kind::Check, "fix_axis_window", false},
        {"show_x_labels", Kind::Check, "show_x_labels", true},
        {"show_y_labels", Kind::Check, "show_y_labels", true},
        {"show_z_labels", Kind::Check, "show_z_labels", true},
        {"norm_type", Kind::Text, "norm_type", "Nenhuma"},
        {"fit_type", Kind::Text, "fit_type", model_names::kNoFit},
        {"apply_smooth", Kind::Check, "apply_smooth", false},
        {"smooth_window", Kind::Number, "smooth_window", 11},
        {"cross_sections", Kind::Fixed, "", false},
        {"cross_count", Kind::Fixed, "", 3},
        {"cross_positions", Kind::Fixed, "", "20, 50, 80"},
        {"style_3d", Kind::Text, "axis_3d_style", "Cubo Completo"},
        {"curve_colors", Kind::Text, "curve_colors_entry", ""},
        {"exp_line_style", Kind::Text, "exp_line_style", "Contínua   ────"},
        {"exp_marker", Kind::Text, "exp_marker", "Nenhum"},
        {"exp_marker_size", Kind::Number, "exp_marker_size", 6},
        {"exp_color", Kind::Text, "exp_color_entry", ""},
        {"raman_baseline", Kind::Choice, "raman_baseline", "Nenhuma (dados brutos)"},
        {"raman_xmin", Kind::Text, "raman_xmin", ""},
        {"raman_xmax", Kind::Text, "raman_xmax", ""},
        {"tl_edge", Kind::Choice, "tl_edge", "Descida (θ > 0)"},
        {"batch_edge", Kind::Choice, "batch_edge", "Descida (θ > 0)"},
        {"col_err", Kind::Column, "col_err_selector", "--"},
        {"log_x", Kind::Check, "log_x", false},
        {"log_y", Kind::Check, "log_y", false},
        {"show_residuals", Kind::Check, "show_residuals", false},
        {"show_confidence", Kind::Check, "show_confidence", false},
    };
    return table;
}

// 1000000 -> "1.000.000", as numbers are written in the window.
std::string _thousands(qsizetype n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

std::string utf8(const QString& s) {
    return s.toStdString();
}

QWidget* find(const SidebarUI& s, const char* name) {
    return s.control<QWidget>(QString::fromLatin1(name));
}

Json value_of(const SidebarUI& s, const Member& m) {
    if (m.kind == Kind::Mode) return utf8(s.mode());
    if (m.kind == Kind::Fixed) return m.fallback;
    QWidget* w = find(s, m.control);
    switch (m.kind) {
        case Kind::Notes:
            if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return utf8(t->toPlainText() + "\n");
            break;
        case Kind::Column:
            if (auto* c = qobject_cast<QComboBox*>(w))
                return c->currentIndex() < 0 ? m.fallback : Json(utf8(c->currentText()));
            break;
        case Kind::Text:
        case Kind::Choice:
            if (auto* e = qobject_cast<QLineEdit*>(w)) return utf8(e->text());
            if (auto* c = qobject_cast<QComboBox*>(w)) return utf8(c->currentText());
            break;
        case Kind::Number:
            if (auto* r = qobject_cast<SliderRow*>(w)) return r->value();
            break;
        case Kind::Check:
            if (auto* c = qobject_cast<QCheckBox*>(w)) return c->isChecked() ? 1 : 0;
            break;
        default:
            break;
    }
    return m.fallback;
}

// Text of a value for an entry or a combo box: texts as they are, numbers as their decimal text;
// nothing for the other kinds.
std::optional<QString> text_of(const Json* v) {
    if (!v) return QString();  // a missing key empties the control
    if (v->is_string()) return QString::fromStdString(v->get<std::string>());
    if (v->is_number()) return QString::fromStdString(v->dump());
    return std::nullopt;
}

bool truthy(const Json* v) {
    if (!v || v->is_null()) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0.0;
    if (v->is_string()) return !v->get_ref<const std::string&>().empty();
    return !v->empty();  // lists and objects
}

void apply_member(SidebarUI& s, const Member& m, const Json* v, std::vector<QString>& notes) {
    if (m.kind == Kind::Mode || m.kind == Kind::Fixed) return;
    QWidget* w = find(s, m.control);
    if (!w) return;
    switch (m.kind) {
        case Kind::Notes: {
            auto* t = qobject_cast<QPlainTextEdit*>(w);
            if (!t) return;
            if (!v) {
                t->clear();
                return;
            }
            if (!v->is_string()) return;
            // The writer adds one line break after the notes; taking it off again keeps a
            // save-open-save cycle from growing them.
            QString text = QString::fromStdString(v->get<std::string>());
            if (text.endsWith('\n')) text.chop(1);
            t->setPlainText(text);
            return;
        }
        case Kind::Text: {
            auto text = text_of(v);
            if (!text) return;
            if (auto* e = qobject_cast<QLineEdit*>(w)) {
                // An entry holds at most maxLength characters and cuts the rest without a word;
                // the next save would keep the cut, so the user is told.
                if (text->size() > e->maxLength())
                    notes.push_back(QString::fromStdString(fmt::format(
                        "O texto de \"{}\" tem {} caracteres; o campo guarda no máximo {}, e "
                        "o resto foi cortado.",
                        m.key, _thousands(text->size()), _thousands(e->maxLength()))));
                e->setText(*text);
            } else if (auto* c = qobject_cast<QComboBox*>(w)) {
                if (c->isEditable()) {
                    const int i = c->findText(*text);
                    if (i >= 0 && !text->isEmpty())
                        c->setCurrentIndex(i);
                    else
                        c->setEditText(*text);
                } else {
                    c->setCurrentIndex(c->findText(*text));
                }
            }
            return;
        }
        case Kind::Choice: {
            auto* c = qobject_cast<QComboBox*>(w);
            if (!c) return;
            const auto text = text_of(v);
            int i = text && !text->isEmpty() ? c->findText(*text) : -1;
            if (i < 0) i = c->findText(QString::fromStdString(m.fallback.get<std::string>()));
            if (i >= 0) c->setCurrentIndex(i);
            return;
        }
        case Kind::Column: {
            auto* c = qobject_cast<QComboBox*>(w);
            if (!c) return;
            const QString name = v && v->is_string()
                                     ? QString::fromStdString(v->get<std::string>())
                                     : QString::fromUtf8(m.fallback.get<std::string>());
            if (c->findText(name) < 0) c->addItem(name);
            c->setCurrentIndex(c->findText(name));
            return;
        }
        case Kind::Number: {
            auto* r = qobject_cast<SliderRow*>(w);
            if (!r || !v || !v->is_number()) return;
            double x = v->get<double>();
            if (!std::isfinite(x)) return;
            // Far beyond any range: bringing an angle in by whole turns would take forever.
            x = std::clamp(x, -1e9, 1e9);
            r->set_value(x);
            return;
        }
        case Kind::Check:
            if (auto* c = qobject_cast<QCheckBox*>(w)) c->setChecked(truthy(v));
            return;
        default:
            return;
    }
}

// Deepest nesting of arrays and objects, stopping once past limit (strings skipped).
int nesting_depth(const QByteArray& bytes, int limit) {
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (const char ch : bytes) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (ch == '\\')
                escaped = true;
            else if (ch == '"')
                in_string = false;
            continue;
        }
        if (ch == '"') {
            in_string = true;
        } else if (ch == '{' || ch == '[') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if (ch == '}' || ch == ']') {
            --depth;
        }
    }
    return deepest;
}

// The reason of a parse error in Portuguese, with its line and column.
std::string _where(const QByteArray& bytes, size_t at, const std::string& what) {
    // The parser reports the offset after the last byte it read: that byte is the culprit.
    size_t line = 1, column = 1;
    for (size_t i = 0; i + 1 < at && i < size_t(bytes.size()); ++i) {
        if (bytes[qsizetype(i)] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    auto has = [&](const char* s) { return what.find(s) != std::string::npos; };
    const char* why = has("unexpected end of input") ? "o texto termina antes do fim do JSON"
                      : has("ill-formed UTF-8")      ? "bytes que não são UTF-8 num texto"
                      : has("control character")     ? "caractere de controle num texto"
                      : has("number overflow")       ? "número grande demais"
                      : has("expected end of input") ? "há conteúdo depois do fim do objeto"
                      : has("invalid literal")       ? "valor que não é JSON"
                      : has("invalid number")        ? "número mal escrito"
                                                     : "erro de sintaxe";
    return fmt::format("{} (linha {}, coluna {}).", why, line, column);
}

// The members of a project, read in one pass without building the document: ordered_json finds
// a key by a linear search, so building an object of n keys costs n² (200,000 keys took 45 s),
// and only the 41 members of the format are wanted. Values nested in a member are not kept;
// only whether a list or an object is empty (what a check box reads from it).
class ProjectReader : public nlohmann::json_sax<Json> {
  public:
    // Far beyond the format's 41 members; a document this wide is no project.
    static constexpr size_t MAX_MEMBERS = 10000;

    std::vector<std::optional<Json>> values = std::vector<std::optional<Json>>(members().size());
    bool is_object = false;
    std::string error, problem;
    size_t error_at = 0;

    bool null() override { return scalar(Json()); }
    bool boolean(bool v) override { return scalar(Json(v)); }
    bool number_integer(number_integer_t v) override { return scalar(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(Json(v)); }
    bool string(string_t& v) override { return scalar(Json(std::move(v))); }
    bool binary(binary_t&) override { return scalar(Json()); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        if (depth_ == 1) {
            if (++members_ > MAX_MEMBERS) {
                problem = fmt::format(
                    "O arquivo não é um projeto VORNELUX válido: mais de {} membros (um projeto "
                    "tem {}).",
                    _thousands(qsizetype(MAX_MEMBERS)), members().size());
                return false;
            }
            static const auto index = [] {
                std::unordered_map<std::string, size_t> m;
                for (size_t i = 0; i < members().size(); ++i) m.emplace(members()[i].key, i);
                return m;
            }();
            auto it = index.find(k);
            current_ = it == index.end() ? -1 : int(it->second);
        } else if (depth_ == 2) {
            filled_ = true;
        }
        return true;
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        error = ex.what();
        error_at = position;
        return false;
    }

  private:
    bool scalar(Json v) {
        if (depth_ == 1 && current_ >= 0) values[size_t(current_)] = std::move(v);
        if (depth_ == 2) filled_ = true;
        return true;
    }
    bool open(bool object) {
        if (depth_ == 0) is_object = object;
        if (depth_ == 1) {
            filled_ = false;
            container_is_object_ = object;
        }
        if (depth_ == 2) filled_ = true;
        ++depth_;
        return true;
    }
    bool close() {
        if (--depth_ == 1 && current_ >= 0) {
            Json v = container_is_object_ ? Json::object() : Json::array();
            if (filled_) {
                if (container_is_object_)
                    v[""] = 0;
                else
                    v.push_back(0);
            }
            values[size_t(current_)] = std::move(v);
        }
        return true;
    }

    int depth_ = 0;
    size_t members_ = 0;
    int current_ = -1;  // the member whose value is being read, -1 when it is not one of ours
    bool filled_ = false, container_is_object_ = false;
};

}  // namespace

QByteArray write_project_text(const SidebarUI& s) {
    Json doc = Json::object();
    for (const Member& m : members()) doc[m.key] = value_of(s, m);
    const std::string text = doc.dump(2, ' ', true, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::vector<QString> apply_project_text(SidebarUI& s, const QByteArray& bytes) {
    constexpr int kMaxDepth = 64;
    if (nesting_depth(bytes, kMaxDepth) > kMaxDepth)
        throw Error("O arquivo não é um projeto VORNELUX válido: estrutura aninhada demais.");
    ProjectReader reader;
    const bool ok = Json::sax_parse(bytes.begin(), bytes.end(), &reader);
    if (!reader.problem.empty()) throw Error(reader.problem);
    if (!reader.error.empty() || !ok)
        throw Error("O arquivo não é um projeto VORNELUX válido (JSON ilegível).\n\n" +
                    _where(bytes, reader.error_at, reader.error));
    if (!reader.is_object)
        throw Error("O arquivo não é um projeto VORNELUX válido: esperado um objeto JSON.");
    std::vector<QString> notes;
    for (size_t i = 0; i < members().size(); ++i) {
        const auto& v = reader.values[i];
        apply_member(s, members()[i], v ? &*v : nullptr, notes);
    }
    return notes;
}

void write_file_atomically(const QString& path, const QByteArray& bytes) {
    io::write_file_atomically(QFile::encodeName(path).toStdString(),
                              std::string_view(bytes.constData(), size_t(bytes.size())));
}

QByteArray read_project_file(const QString& path) {
    auto too_large = [](qint64 size) {
        return Error(
            fmt::format("O arquivo tem {:.1f} MB; um projeto VORNELUX tem poucos "
                        "kilobytes. Nada foi alterado.",
                        double(size) / (1024.0 * 1024.0)));
    };
    const std::string name = QFile::encodeName(path).toStdString();
    auto os_failure = [](const Error& e) {
        return Error(std::string("Não foi possível abrir o arquivo: ") + e.what());
    };
    try {
        io::check_regular_file(name);  // missing, a folder, a FIFO: refused before opening
    } catch (const Error& e) {
        throw os_failure(e);
    }
    const qint64 size = QFileInfo(path).size();
    if (size > MAX_PROJECT_BYTES) throw too_large(size);
    io::Buffer b;
    try {
        b = io::read_file(name);  // at most the size seen at open, plus a little
    } catch (const Error& e) {
        throw os_failure(e);
    }
    if (b.size > size_t(MAX_PROJECT_BYTES)) throw too_large(qint64(b.size));
    return QByteArray(b.data.get(), qsizetype(b.size));
}

}  // namespace vx::project
