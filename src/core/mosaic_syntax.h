#pragma once
// The panel language of the function-panel mosaic: one line per panel, written
// [tipo:]expr[;expr2][|Título][|params]. Reading a mosaic's texts into panel descriptions is
// pure text work, kept apart from the widgets so that it can be tested and fuzzed on its own.
// Parameter texts are not parsed here: each panel carries its own parameter field as typed.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx::mosaic {

// Panel type names, compared exactly (letter case and accents included).
inline constexpr std::array<std::string_view, 14> PANEL_TYPES = {"2D",
                                                                 "Múltiplas Curvas 2D",
                                                                 "Multiplas Curvas 2D",
                                                                 "Polar",
                                                                 "Paramétrico",
                                                                 "Parametrico",
                                                                 "Contour",
                                                                 "Mapa de Calor",
                                                                 "Contourf",
                                                                 "Imshow",
                                                                 "3D Superfície",
                                                                 "3D Superficie",
                                                                 "Campo Vetorial",
                                                                 "Streamplot"};

inline constexpr int GRID_MIN = 1, GRID_MAX = 6, GRID_DEFAULT = 2;

bool is_panel_type(std::string_view name);
bool is_3d_type(std::string_view type);
bool is_polar_type(std::string_view type);

struct PanelSpec {
    std::string type = "2D";
    std::vector<std::string> expressions;  // never empty
    std::string title;
    // The third field, trimmed, when it is not empty: this panel's own parameter text.
    std::optional<std::string> params_text;
    bool operator==(const PanelSpec&) const = default;
};

// Blanks at both ends removed (ASCII white space).
std::string_view trim(std::string_view s);

// Rows or columns typed into a grid box: a whole number, clamped to 1..6; anything else is 2.
int grid_size(std::string_view text);
// The grid of the two boxes: 2 × 2 when either text is not a whole number.
std::pair<int, int> grid_shape(std::string_view rows, std::string_view cols);

// The panel lines of the panel box: the text trimmed as a whole, split into lines; blank lines
// and lines whose first character is "#" are comments; the rest are trimmed.
std::vector<std::string> panel_lines(std::string_view text);

// The alternative titles box: none when it is blank, otherwise one trimmed title per line
// (a blank line in between is an empty title).
std::vector<std::string> alternative_titles(std::string_view text);

// One panel from its line. `alt_title` is the panel's alternative title, if it has one;
// `fallback` is the expression used when the line gives none.
PanelSpec parse_panel_line(std::string_view line, std::string_view fallback,
                           const std::optional<std::string>& alt_title = std::nullopt);

// Every panel of a rows x cols mosaic, row by row: panels beyond the lines take the fallback
// expression; lines beyond the panels are ignored.
std::vector<PanelSpec> build_panels(std::string_view expressions_text, std::string_view titles_text,
                                    int rows, int cols, std::string_view fallback);

// Mixed mosaics (any polar or 3-D panel) give every panel its own kind of axes.
bool is_mixed(const std::vector<PanelSpec>& panels);

}  // namespace vx::mosaic
