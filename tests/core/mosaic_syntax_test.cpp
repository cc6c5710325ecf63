// The panel language of the mosaic: panel lines, titles, grid sizes, type prefixes and fields.
#include <gtest/gtest.h>

#include "core/mosaic_syntax.h"

namespace vx::mosaic {
namespace {

// Tests how text typed by a user becomes panels. A panel line splits at | into formula, title and
// parameters, and a known type name before a colon sets the panel type. Separate helpers filter
// the lines, split the alternative titles and read the grid size, and build_panels combines lines
// and titles into one panel per grid cell. The tables pair each input with its whole expected
// result.
struct LineCase {
    const char* line;
    const char* type;
    std::vector<std::string> expressions;
    const char* title;
    // Empty when the third field is absent or blank, as in "x|T|   "; otherwise the field's text
    // without surrounding blanks.
    std::optional<std::string> params;
};

TEST(MosaicSyntax, PanelLines) {
    // Stands in as the sole expression when a line has none left, but the title still comes from
    // the typed text: ";;" keeps the title ";;".
    const char* fallback = "dados";
    const std::vector<LineCase> cases = {
        {"2D:sin(x)|Seno", "2D", {"sin(x)"}, "Seno", {}},
        {"Polar:1+cos(x)", "Polar", {"1+cos(x)"}, "1+cos(x)", {}},
        {"Contourf:sin(x)*cos(y)", "Contourf", {"sin(x)*cos(y)"}, "sin(x)*cos(y)", {}},
        {"3D Superfície:sin(sqrt(x**2+y**2))",
         "3D Superfície",
         {"sin(sqrt(x**2+y**2))"},
         "sin(sqrt(x**2+y**2))",
         {}},
        {"Campo Vetorial:y;-x|Rotação", "Campo Vetorial", {"y", "-x"}, "Rotação", {}},
        {"Campo Vetorial:y", "Campo Vetorial", {"y"}, "y", {}},
        {"2D:sin(x);cos(x)", "2D", {"sin(x)", "cos(x)"}, "sin(x);cos(x)", {}},
        // An unknown prefix stays part of the formula.
        {"Calor:x+y", "2D", {"Calor:x+y"}, "Calor:x+y", {}},
        {"3d superfície:x", "2D", {"3d superfície:x"}, "3d superfície:x", {}},
        {"Mapa de Calor:x+y", "Mapa de Calor", {"x+y"}, "x+y", {}},
        {" Streamplot :y;x", "Streamplot", {"y", "x"}, "y;x", {}},
        {"Paramétrico:cos(x);sin(2*x)",
         "Paramétrico",
         {"cos(x)", "sin(2*x)"},
         "cos(x);sin(2*x)",
         {}},
        // A bare | gives an untitled panel.
        {"sin(x)|", "2D", {"sin(x)"}, "", {}},
        {"2D:a+x|Reta|b=1", "2D", {"a+x"}, "Reta", "b=1"},
        {"x|T|   ", "2D", {"x"}, "T", {}},
        // Only a colon before the first | can start a type prefix.
        {"x**2|Polar:curva", "2D", {"x**2"}, "Polar:curva", {}},
        {"Imshow:x*y| T |a=1, BOX=nota|ignored|also", "Imshow", {"x*y"}, "T", "a=1, BOX=nota"},
        // Empty expressions are dropped; none left means the fallback.
        {"sin(x); ;cos(x);", "2D", {"sin(x)", "cos(x)"}, "sin(x); ;cos(x);", {}},
        {"Polar:|Vazio", "Polar", {"dados"}, "Vazio", {}},
        {";;", "2D", {"dados"}, ";;", {}},
        {"Contour:", "Contour", {"dados"}, "", {}},
    };
    for (const LineCase& c : cases) {
        // Names the input line in a failure message, since all cases share the same assertions.
        SCOPED_TRACE(c.line);
        const PanelSpec p = parse_panel_line(c.line, fallback);
        EXPECT_EQ(p.type, c.type);
        EXPECT_EQ(p.expressions, c.expressions);
        EXPECT_EQ(p.title, c.title);
        EXPECT_EQ(p.params_text, c.params);
    }
}

TEST(MosaicSyntax, EveryKnownTypeNameIsAPrefix) {
    // Looping over the table itself means a type added to it is checked here without a new case.
    for (std::string_view name : PANEL_TYPES) {
        const PanelSpec p = parse_panel_line(std::string(name) + ":x", "dados");
        EXPECT_EQ(p.type, name);
        EXPECT_EQ(p.expressions, std::vector<std::string>{"x"});
    }
}

// A title field that is present wins even when empty, and so does an empty alternative. Only when
// both are absent do the expressions, as typed, become the title.
TEST(MosaicSyntax, TitleComesFromFieldThenAlternativeThenExpressions) {
    EXPECT_EQ(parse_panel_line("x|Own", "d", "Alt").title, "Own");
    EXPECT_EQ(parse_panel_line("x|", "d", "Alt").title, "");
    EXPECT_EQ(parse_panel_line("x", "d", "Alt").title, "Alt");
    EXPECT_EQ(parse_panel_line("x", "d", "").title, "");
    EXPECT_EQ(parse_panel_line("x;y", "d").title, "x;y");
}

// The # is looked for before each line is trimmed, so an indented # line in the middle survives as
// a panel line, while the first one is dropped because trimming the whole text has already removed
// its indent.
TEST(MosaicSyntax, CommentsAndBlankLinesAreDropped) {
    const std::string box =
        "# Modo experimental: use o formato\n# col_y|Título\n"
        "# ou deixe vazio para usar a coluna Y selecionada";
    EXPECT_TRUE(panel_lines(box).empty());
    // After the whole text is trimmed, only the first line loses its leading blanks.
    EXPECT_EQ(panel_lines("   # c\n\n  sin(x)  \n\t\n  # not a comment\r\n#c"),
              (std::vector<std::string>{"sin(x)", "# not a comment"}));
}

TEST(MosaicSyntax, AlternativeTitles) {
    EXPECT_TRUE(alternative_titles(" \n \n").empty());
    // The blank line in the middle is kept because titles are matched to panels by position;
    // dropping it would give C to the second panel.
    EXPECT_EQ(alternative_titles("A\n\nC\n"), (std::vector<std::string>{"A", "", "C"}));
}

// Whole numbers outside the range go to the nearest limit, even one too long for an int, while
// text that is not a plain whole number gives 2.
TEST(MosaicSyntax, GridSizesAreWholeNumbersClampedToOneToSix) {
    const std::vector<std::pair<const char*, int>> cases = {
        {"3", 3},   {" 4 ", 4}, {"+5", 5}, {"6", 6},
        {"0", 1},   {"-4", 1},  {"7", 6},  {"99999999999999999999999", 6},
        {"abc", 2}, {"2.5", 2}, {"", 2},   {"-", 2},
        {"1e1", 2}, {"٣", 2},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(grid_size(text), expected) << text;
    // Either box without a whole number: 2 × 2, not 2 × the other box.
    EXPECT_EQ(grid_shape("abc", "3"), std::make_pair(2, 2));
    EXPECT_EQ(grid_shape("1", "2.5"), std::make_pair(2, 2));
    // 9 is a whole number, so it is only clamped to 6 and the 3 is kept.
    EXPECT_EQ(grid_shape("3", "9"), std::make_pair(3, 6));
}

TEST(MosaicSyntax, PanelsTakeTheFallbackAndTitlesInOrder) {
    const auto panels =
        build_panels("2D:sin(x)|Seno\nPolar:1+cos(x)\nx+y\nignored\n", "A\n\nC", 1, 3, "Canal 2");
    // A 1 × 3 grid has three cells, so the fourth line is dropped.
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_EQ(panels[0].title, "Seno");
    // The blank second alternative title applies, so the panel is untitled instead of showing its
    // formula.
    EXPECT_EQ(panels[1].title, "");
    EXPECT_EQ(panels[2].title, "C");

    const auto fallback = build_panels("a\nb\nc", "", 2, 2, "Canal 2");
    // Three lines for four cells: the last cell is filled with a 2D panel of the fallback, which
    // also supplies its title.
    ASSERT_EQ(fallback.size(), 4u);
    EXPECT_EQ(fallback[3].expressions, std::vector<std::string>{"Canal 2"});
    EXPECT_EQ(fallback[3].title, "Canal 2");
    EXPECT_EQ(fallback[3].type, "2D");
}

TEST(MosaicSyntax, MixedWhenAnyPanelIsPolarOr3D) {
    EXPECT_TRUE(is_mixed(build_panels("x\nPolar:1", "", 1, 2, "d")));
    // One panel is enough, and this type name is written without the accent used in the cases
    // above.
    EXPECT_TRUE(is_mixed(build_panels("3D Superficie:x*y", "", 1, 1, "d")));
    // The fourth cell is filled with a 2D panel, which does not make the grid mixed either.
    EXPECT_FALSE(is_mixed(build_panels("Contourf:x\nStreamplot:y\nImshow:x", "", 2, 2, "d")));
}

}  // namespace
}  // namespace vx::mosaic
