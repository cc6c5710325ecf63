// Project files: the written document byte for byte, round trips through the panel, loading
// rules for missing and mistyped members, and hostile files that must change nothing.
#include <QFile>
#include <QPlainTextEdit>
#include <QSlider>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include "ui/panel/slider_row.h"
#include "ui/project_file.h"

#include "workspace_fixture.h"

namespace vx::test {
namespace {

using Json = nlohmann::ordered_json;
using ProjectFileTest = Workspace;

// Reads the raw bytes with no conversion of line ends, as the tests compare files byte for byte. A
// file that cannot be opened gives an empty array, so a test that depends on the content checks
// for that first.
QByteArray read_all(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The golden file fixes the starting values together with the order of the members and the number
// format. A changed default or a new member therefore needs a new golden file as well.
TEST_F(ProjectFileTest, ProjectSavedAtStartMatchesTheGoldenFile) {
    const QString path = dir.filePath("inicio.vnx");
    // Queued before the click, since the save dialog is asked for its path while the click is
    // handled.
    dialogs->save_answers().push_back(path);
    ctl<QPushButton>("save_proj_btn")->click();
    EXPECT_TRUE(messages().empty());
    const QByteArray golden = read_all(QString(VX_TEST_DATA) + "/project/default.vnx");
    // If neither file could be read, both arrays would be empty and the comparison below would
    // pass.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(read_all(path).toStdString(), golden.toStdString());
    EXPECT_EQ(plot().project().last_saved_file(), path);
}

// Saves through the File tab's button into dir and returns the path.
#define SAVE_AS(name)                               \
    [&] {                                           \
        const QString p = dir.filePath(name);       \
        dialogs->save_answers().push_back(p);       \
        ctl<QPushButton>("save_proj_btn")->click(); \
        return p;                                   \
    }()

// Queues the path and presses the panel's own button, so the load takes the same way as a user's.
// The caller passes the panel in because the round trip moves to a new workspace between saving
// and loading.
void load(ScriptedDialogs& d, const QString& path, SidebarUI& panel) {
    d.open_answers().push_back(path);
    panel.file().open_project_button()->click();
}

// Moves the controls away from their defaults, saves, goes back to a fresh workspace and loads the
// file there. A control left at its default would pass its check even if loading skipped it, so a
// control added here needs a value other than its default.
TEST_F(ProjectFileTest, EveryControlChangedSurvivesARoundTrip) {
    ctl<QPlainTextEdit>("params_box")->setPlainText("A=1\nB=2");
    // Limits are stored as typed, not as numbers: the decimal comma here and the exponent in
    // "-1e3" must both come back unchanged.
    ctl<QLineEdit>("xmin")->setText("0,5");
    ctl<QLineEdit>("xmax")->setText("12");
    ctl<QLineEdit>("ymin")->setText("-1e3");
    ctl<QLineEdit>("ymax")->setText("7");
    ctl<QLineEdit>("title_entry")->setText("Título — ensaio α");
    ctl<QLineEdit>("xlabel_entry")->setText("t (ms)");
    // The quotation marks must be escaped in the JSON text, or they would end the string early.
    ctl<QLineEdit>("ylabel_entry")->setText("Sinal \"bruto\"");
    ctl<QLineEdit>("zlabel_entry")->setText("z 😀");  // beyond U+FFFF
    ctl<QComboBox>("cmap_selector")->setCurrentText("plasma");
    ctl<SliderRow>("font_size_slider")->set_value(20);
    // 3.5 is not on the grid of this slider: it lies 12.4 steps above 0.5, so the row takes step
    // 12, about 3.40. The check after loading therefore compares with snap(3.5) and not with 3.5.
    ctl<SliderRow>("linewidth_slider")->set_value(3.5);
    ctl<SliderRow>("alpha_slider")->set_value(0.35);
    ctl<SliderRow>("alpha_floor_slider")->set_value(0.1);
    ctl<SliderRow>("azim_slider")->set_value(45);
    ctl<SliderRow>("elev_slider")->set_value(-20);
    ctl<SliderRow>("resolution_slider")->set_value(300);
    for (QCheckBox* c : {ctl<QCheckBox>("dark_mode"), ctl<QCheckBox>("show_grid"),
                         ctl<QCheckBox>("box_style"), ctl<QCheckBox>("overlay_mode"),
                         ctl<QCheckBox>("fix_axis_window"), ctl<QCheckBox>("apply_smooth")})
        c->setChecked(true);
    for (QCheckBox* c : {ctl<QCheckBox>("show_x_labels"), ctl<QCheckBox>("show_y_labels"),
                         ctl<QCheckBox>("show_z_labels")})
        c->setChecked(false);
    ctl<QComboBox>("norm_type")->setCurrentIndex(ctl<QComboBox>("norm_type")->count() - 1);
    ctl<QComboBox>("fit_type")->setCurrentText("Gaussiano");
    ctl<SliderRow>("smooth_window")->set_value(21);
    ctl<QComboBox>("axis_3d_style")->setCurrentIndex(ctl<QComboBox>("axis_3d_style")->count() - 1);
    ctl<QLineEdit>("curve_colors_entry")->setText("red, #00ff00");
    ctl<QComboBox>("exp_line_style")->setCurrentIndex(1);
    ctl<QComboBox>("exp_marker")->setCurrentIndex(2);
    ctl<SliderRow>("exp_marker_size")->set_value(12);
    ctl<QLineEdit>("exp_color_entry")->setText("#123456");
    // The last entries were chosen by position, so their texts are read here, before the new
    // workspace resets the boxes. The test then need not repeat the wording of the lists.
    const QString norm = ctl<QComboBox>("norm_type")->currentText(),
                  style3d = ctl<QComboBox>("axis_3d_style")->currentText();
    const QString line = ctl<QComboBox>("exp_line_style")->currentText(),
                  marker = ctl<QComboBox>("exp_marker")->currentText();

    const QString path = SAVE_AS("tudo.vnx");
    const QByteArray first = read_all(path);
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
    // as smaller than 0x80.
    for (char c : first) ASSERT_LT(static_cast<unsigned char>(c), 0x80);  // pure ASCII
    // The character is U+1F600, which JSON escapes as two 16-bit halves. 0x1F600 - 0x10000 =
    // 0xF600; its upper ten bits, 0x3D, give d83d and its lower ten, 0x200, give de00.
    EXPECT_TRUE(first.contains("\"zlabel\": \"z \\ud83d\\ude00\""));
    // A slider value is written as a real number even when it is whole, so 20 must appear as 20.0.
    EXPECT_TRUE(first.contains("\"font_size\": 20.0,"));
    EXPECT_TRUE(first.contains("\"alpha\": 0.35,"));
    // Saving adds one line break after the notes and loading drops one. The box shows "A=1\nB=2"
    // again, and saving once more gives the same bytes.
    EXPECT_TRUE(first.contains("\"params_box\": \"A=1\\nB=2\\n\""));

    ctl<QPushButton>("back_btn")->click();  // a new workspace, every control at its default
    // Lets the change of workspace finish before s() and plot() are used again.
    QApplication::processEvents();
    EXPECT_FALSE(plot().project().last_saved_file().has_value());
    load(*dialogs, path, s());
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(plot().project().last_saved_file(), path);
    EXPECT_EQ(ctl<QPlainTextEdit>("params_box")->toPlainText(), "A=1\nB=2");
    EXPECT_EQ(ctl<QLineEdit>("xmin")->text(), "0,5");
    EXPECT_EQ(ctl<QLineEdit>("ymin")->text(), "-1e3");
    EXPECT_EQ(ctl<QLineEdit>("title_entry")->text(), "Título — ensaio α");
    EXPECT_EQ(ctl<QLineEdit>("ylabel_entry")->text(), "Sinal \"bruto\"");
    EXPECT_EQ(ctl<QLineEdit>("zlabel_entry")->text(), "z 😀");
    EXPECT_EQ(ctl<QComboBox>("cmap_selector")->currentText(), "plasma");
    EXPECT_DOUBLE_EQ(ctl<SliderRow>("font_size_slider")->value(), 20);
    EXPECT_DOUBLE_EQ(ctl<SliderRow>("linewidth_slider")->value(),
                     ctl<SliderRow>("linewidth_slider")->snap(3.5));
    EXPECT_DOUBLE_EQ(ctl<SliderRow>("alpha_slider")->value(), 0.35);
    EXPECT_DOUBLE_EQ(ctl<SliderRow>("azim_slider")->value(), 45);
    EXPECT_DOUBLE_EQ(ctl<SliderRow>("elev_slider")->value(), -20);
    EXPECT_DOUBLE_EQ(ctl<SliderRow>("resolution_slider")->value(), 300);
    EXPECT_DOUBLE_EQ(ctl<SliderRow>("smooth_window")->value(), 21);
    EXPECT_DOUBLE_EQ(ctl<SliderRow>("exp_marker_size")->value(), 12);
    EXPECT_TRUE(ctl<QCheckBox>("dark_mode")->isChecked() &&
                ctl<QCheckBox>("overlay_mode")->isChecked() &&
                ctl<QCheckBox>("apply_smooth")->isChecked() &&
                ctl<QCheckBox>("fix_axis_window")->isChecked());
    EXPECT_FALSE(ctl<QCheckBox>("show_x_labels")->isChecked() ||
                 ctl<QCheckBox>("show_z_labels")->isChecked());
    EXPECT_EQ(ctl<QComboBox>("norm_type")->currentText(), norm);
    EXPECT_EQ(ctl<QComboBox>("fit_type")->currentText(), "Gaussiano");
    EXPECT_EQ(ctl<QComboBox>("axis_3d_style")->currentText(), style3d);
    EXPECT_EQ(ctl<QComboBox>("exp_line_style")->currentText(), line);
    EXPECT_EQ(ctl<QComboBox>("exp_marker")->currentText(), marker);
    EXPECT_EQ(ctl<QLineEdit>("exp_color_entry")->text(), "#123456");

    // Ctrl+S after opening writes back to the opened file without a dialog; the notes keep their
    // length, so the file comes out the same.
    QFile::remove(path);
    dialogs->clear();
    // The file was removed above, so the bytes read below can come only from this save. The key
    // press goes to a text field and must still reach the shortcut.
    QTest::keyClick(ctl<QLineEdit>("xmax"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(dialogs->calls().empty());
    EXPECT_EQ(read_all(path), first);
}

TEST_F(ProjectFileTest, QuickSaveAsksOnlyWithoutARememberedPath) {
    // The name has no extension and the file must exist under exactly this path, so adding ".vnx"
    // would fail the test.
    const QString path = dir.filePath("rapido");
    dialogs->save_answers().push_back(path);
    ctl<QPushButton>("quick_save_btn")->click();
    ASSERT_EQ(dialogs->calls().size(), 1u);
    EXPECT_EQ(dialogs->calls()[0].title, "Salvar Projeto");
    EXPECT_EQ(dialogs->calls()[0].text, "Projeto VORNELUX (*.vnx)");
    EXPECT_TRUE(QFile::exists(path));
    dialogs->clear();
    ctl<QPushButton>("quick_save_btn")->click();
    EXPECT_TRUE(dialogs->calls().empty());
    // Save as always asks; cancelling it keeps the remembered path and writes nothing.
    QTest::keyClick(ctl<QLineEdit>("xmax"), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // No answer was queued for this dialog, which makes it count as cancelled.
    ASSERT_EQ(dialogs->calls().size(), 1u);
    EXPECT_EQ(dialogs->calls()[0].kind, ScriptedDialogs::Kind::SaveFile);
    EXPECT_EQ(plot().project().last_saved_file(), path);
}

TEST_F(ProjectFileTest, SaveThatCannotBeWrittenIsReportedAndNotRemembered) {
    // The parent folder does not exist, so the file cannot be created there.
    const QString bad = dir.filePath("não existe/p.vnx");
    dialogs->save_answers().push_back(bad);
    ctl<QPushButton>("save_proj_btn")->click();
    const auto m = messages();
    ASSERT_EQ(m.size(), 1u);
    // Only the start is compared; the rest of the message is printed on failure but not fixed by
    // the test.
    EXPECT_TRUE(m[0].startsWith("Erro|Não foi possível salvar o projeto em:\n" + bad))
        << m[0].toStdString();
    // If the failed path were remembered, the next quick save would go to it again without asking.
    EXPECT_FALSE(plot().project().last_saved_file().has_value());
    // A save over an existing project leaves no temporary file behind.
    const QString path = SAVE_AS("p.vnx");
    SAVE_AS("p.vnx");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.vnx"});
    EXPECT_FALSE(read_all(path).isEmpty());
}

// One file mixes fitting and unfitting values for each kind of control. Text entries and sliders
// keep their value when the type does not fit, but a member that is absent empties an entry and
// leaves a slider alone. Some controls are set beforehand to values other than their defaults, so
// that kept, emptied and applied can be told apart.
TEST_F(ProjectFileTest, LoadingAppliesEachKindAndSkipsWhatCannotApply) {
    const QString path = write("regras.vnx", R"({
        "mode": "outro", "params_box": "N=3\n\n",
        "xmin": 3, "xmax": 2.5, "ymin": true, "title": null,
        "cmap": "nao_existe", "fit_type": "",
        "font_size": 14.4, "linewidth": "grosso", "alpha": 7, "azim": 250, "elev": -1e300,
        "resolution": false,
        "dark_mode": "x", "show_grid": [1], "box_style": {}, "overlay_mode": 0.5,
        "fix_axis_window": "", "show_y_labels": null, "show_z_labels": 2,
        "apply_smooth": true, "desconhecida": {"a": [1, 2]}
    })");
    ctl<QLineEdit>("ymin")->setText("-7");
    ctl<QLineEdit>("title_entry")->setText("mantido");
    ctl<QLineEdit>("xlabel_entry")->setText("apagado");
    ctl<SliderRow>("linewidth_slider")->set_value(4);
    ctl<SliderRow>("smooth_window")->set_value(21);
    load(*dialogs, path, s());
    // Neither the unknown mode "outro" nor the unknown member "desconhecida" may raise a message;
    // the load counts as a success.
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(ctl<QPlainTextEdit>("params_box")->toPlainText(),
              "N=3\n");  // one final line break dropped
    // Numbers are accepted for a text field and appear in short form: "3", not "3.0".
    EXPECT_EQ(ctl<QLineEdit>("xmin")->text(), "3");
    EXPECT_EQ(ctl<QLineEdit>("xmax")->text(), "2.5");
    EXPECT_EQ(ctl<QLineEdit>("ymin")->text(), "-7");              // a boolean is no text
    EXPECT_EQ(ctl<QLineEdit>("title_entry")->text(), "mantido");  // neither is null
    EXPECT_EQ(ctl<QLineEdit>("xlabel_entry")->text(), "");        // missing: emptied
    // The box takes a text that is not in its list, and an empty one as well, so the code that
    // uses the selection must expect both.
    EXPECT_EQ(ctl<QComboBox>("cmap_selector")->currentText(), "nao_existe");
    EXPECT_EQ(ctl<QComboBox>("fit_type")->currentText(), "");
    EXPECT_EQ(ctl<QComboBox>("norm_type")->currentText(), "");          // missing: blanked
    EXPECT_DOUBLE_EQ(ctl<SliderRow>("font_size_slider")->value(), 14);  // snapped to the grid
    EXPECT_DOUBLE_EQ(ctl<SliderRow>("linewidth_slider")->value(),
                     ctl<SliderRow>("linewidth_slider")->snap(4));   // skipped
    EXPECT_DOUBLE_EQ(ctl<SliderRow>("alpha_slider")->value(), 1);    // limited to the range
    EXPECT_DOUBLE_EQ(ctl<SliderRow>("azim_slider")->value(), -110);  // the same view angle as 250
    // Elevation is limited and not turned like azimuth, so -1e300 stops at the lower end.
    EXPECT_DOUBLE_EQ(ctl<SliderRow>("elev_slider")->value(), -90);
    EXPECT_DOUBLE_EQ(ctl<SliderRow>("smooth_window")->value(), 21);  // missing: unchanged
    // Check boxes accept a value of any type and ask only whether it is empty or zero. "x", [1],
    // 0.5 and 2 tick the box, while {}, "" and null untick it.
    EXPECT_TRUE(ctl<QCheckBox>("dark_mode")->isChecked());
    EXPECT_TRUE(ctl<QCheckBox>("show_grid")->isChecked());
    EXPECT_FALSE(ctl<QCheckBox>("box_style")->isChecked());
    EXPECT_TRUE(ctl<QCheckBox>("overlay_mode")->isChecked());
    EXPECT_FALSE(ctl<QCheckBox>("fix_axis_window")->isChecked());
    EXPECT_FALSE(ctl<QCheckBox>("show_x_labels")->isChecked());  // missing: unticked
    EXPECT_FALSE(ctl<QCheckBox>("show_y_labels")->isChecked());
    EXPECT_TRUE(ctl<QCheckBox>("show_z_labels")->isChecked());
    EXPECT_TRUE(ctl<QCheckBox>("apply_smooth")->isChecked());
    EXPECT_EQ(plot().project().last_saved_file(), path);
}

TEST_F(ProjectFileTest, LoadingLeavesTheFigureAlone) {
    open(write_curve("d.txt", 20, 0, 1, [](double x) { return x * x; }));
    s().plot_button()->click();
    const int draws = figure().draw_count();
    const QString path = SAVE_AS("f.vnx");
    load(*dialogs, path, s());
    // A redraw that the load had only queued would run here, and the comparison below would then
    // count it.
    QApplication::processEvents();
    EXPECT_EQ(figure().draw_count(), draws);
    EXPECT_EQ(figure().axes().size(), 1u);
}

// Puts each bad file through the same steps and expects exactly one error box, with the title
// entry and the remembered path as they were. Several of the files hold a readable title "novo"
// before the faulty place, so a loader that applied members while still parsing would be caught.
TEST_F(ProjectFileTest, HostileFilesChangeNothing) {
    // The brackets are never closed, and a parser that calls itself for each level would need
    // 100,000 nested calls. The expected message speaks of nesting and not of a text that ends
    // early, so the depth has to be refused before the end is reached.
    QByteArray deep(100000, '[');
    deep.prepend("{\"title\": ");
    QByteArray huge;
    const QString huge_path = dir.filePath("enorme.vnx");
    {
        QFile f(huge_path);
        f.open(QIODevice::WriteOnly);
        f.write("{\"title\": \"");
        // Growing the file past its written bytes stores no data where the file system supports
        // holes. 100 × 1024 × 1024 bytes must be reported as "100.0 MB", so the message counts
        // 1024 × 1024 bytes to the megabyte.
        f.resize(100 * 1024 * 1024);  // sparse: 100 MB of nothing
    }
    // Far wider than a project: 200,000 members (3.4 MB); reading them used to take 45 s.
    QByteArray wide = "{";
    // Builds {"k0": 0, "k1": 0, ...}, with no comma before the first member. The result is valid
    // JSON with distinct names, so the number of members is the only reason to refuse it.
    for (int i = 0; i < 200000; ++i)
        wide += (i ? ", \"k" : "\"k") + QByteArray::number(i) + "\": 0";
    wide += "}";
    const QString fifo = dir.filePath("pipe.vnx");
    // Opening a pipe for reading normally waits until someone opens it for writing, which never
    // happens here. The loader has to recognise the pipe first, or the test would hang instead of
    // failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString invalid = "O arquivo não é um projeto VORNELUX válido";
    const QString unreadable = invalid + " (JSON ilegível).\n\n";
    // `says` is the whole text expected after "Erro|", so wording, position and path are all
    // compared exactly.
    struct Case {
        const char* name;
        QString path, says;
    };
    const std::vector<Case> cases = {
        {"truncated", write("cortado.vnx", "{\n  \"title\": \"novo\",\n  \"xmin\": "),
         unreadable + "o texto termina antes do fim do JSON (linha 3, coluna 11)."},
        {"empty", write("vazio.vnx", ""),
         unreadable + "o texto termina antes do fim do JSON (linha 1, coluna 1)."},
        {"array", write("lista.vnx", "[{\"title\": \"novo\"}]"),
         invalid + ": esperado um objeto JSON."},
        {"number", write("numero.vnx", "42"), invalid + ": esperado um objeto JSON."},
        {"bad utf-8", write("latin1.vnx", "{\"title\": \"n\xe3o\"}"),
         unreadable + "bytes que não são UTF-8 num texto (linha 1, coluna 14)."},
        {"trailing garbage", write("lixo.vnx", "{\"title\": \"novo\"} x"),
         unreadable + "há conteúdo depois do fim do objeto (linha 1, coluna 19)."},
        {"a number past the doubles", write("grande.vnx", "{\"azim\": 1e400}"),
         unreadable + "número grande demais (linha 1, coluna 14)."},
        {"deep nesting", write("fundo.vnx", deep), invalid + ": estrutura aninhada demais."},
        {"200,000 members", write("largo.vnx", wide),
         invalid + ": mais de 10.000 membros (um projeto tem " +
             QString::number(project::write_project_text(s()).count("\n  \"")) + ")."},
        {"100 MB", huge_path,
         "O arquivo tem 100.0 MB; um projeto VORNELUX tem poucos kilobytes. Nada foi alterado."},
        {"directory", dir.path(),
         "Não foi possível abrir o arquivo: É uma pasta, não um arquivo: '" + dir.path() + "'"},
        {"missing", dir.filePath("nada.vnx"),
         "Não foi possível abrir o arquivo: Arquivo não encontrado: '" + dir.filePath("nada.vnx") +
             "'"},
        {"named pipe (refused at once, not waited on)", fifo,
         "Não foi possível abrir o arquivo: É um pipe (FIFO), não um arquivo de dados: '" + fifo +
             "'"},
    };
    // Saves one good project first, so there is a remembered path that a failed load could wrongly
    // replace.
    const QString remembered = SAVE_AS("antes.vnx");
    for (const Case& c : cases) {
        // Adds the name of the case to failure messages, since all cases share the checks below.
        SCOPED_TRACE(c.name);
        // Set again for each case, so that a title changed by one file cannot affect the result of
        // the next.
        ctl<QLineEdit>("title_entry")->setText("original");
        dialogs->clear();
        load(*dialogs, c.path, s());
        const auto m = messages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].toStdString(), ("Erro|" + c.says).toStdString());
        EXPECT_EQ(ctl<QLineEdit>("title_entry")->text(), "original");
        EXPECT_EQ(plot().project().last_saved_file(), remembered);
    }
}

// A title longer than its entry holds (32,767 characters) is cut by the entry; the user is told,
// since the next save keeps the cut. The rest of the project applies.
TEST_F(ProjectFileTest, ATextCutByItsFieldIsReported) {
    // 32,767 is the default maximum length of a QLineEdit, so a million characters are far past it
    // while the file stays at about 1 MB, well below the 100 MB that is refused for its size.
    const QByteArray title(1000000, 'T');
    const QString path = write("titulo.vnx", "{\"title\": \"" + title + "\", \"xlabel\": \"t\"}");
    load(*dialogs, path, s());
    EXPECT_EQ(messages(),
              std::vector<QString>{"Aviso|O texto de \"title\" tem 1.000.000 caracteres; o campo "
                                   "guarda no máximo 32.767, e o resto foi cortado."});
    EXPECT_EQ(ctl<QLineEdit>("title_entry")->text().size(), 32767);
    EXPECT_EQ(ctl<QLineEdit>("xlabel_entry")->text(), "t");
    EXPECT_EQ(plot().project().last_saved_file(), path);
}

}  // namespace
}  // namespace vx::test
