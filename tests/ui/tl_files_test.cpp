// The file list of the multi-file thermal-lens average (several files per dialog, removing
// entries) and an average with a replicate shorter than the others.
#include <fmt/format.h>

#include <QListWidget>
#include <QPushButton>

#include "../core/thermal_synth.h"
#include "workspace_fixture.h"

namespace vx::test {
namespace {

// Drives the thermal-lens file list through the panel's own controls and scripted dialogs, then
// compares what the widgets, the averaging object and the figure hold. The helpers load files,
// read the rows back and select them. One test carries a single list through adding and removing,
// so its steps depend on their order; the other averages replicates of unequal length and
// recomputes the mean from the arrays it kept in memory.
class TlFilesUi : public Workspace {
  protected:
    // The answer is queued before the click because click() runs the connected slots before it
    // returns. One queued entry holds all the paths of one dialog.
    void add(const QStringList& paths) {
        dialogs->open_many_answers().push_back(paths);
        ctl<QPushButton>("tl_add_file_btn")->click();
    }
    QStringList listed() {
        QStringList r;
        for (int i = 0; i < ctl<QListWidget>("tl_files_list")->count(); ++i)
            r << ctl<QListWidget>("tl_files_list")->item(i)->text();
        return r;
    }
    // Rows count from 0 in the list as it stands now, and each must exist: item() returns null
    // past the end.
    void select(std::initializer_list<int> rows) {
        ctl<QListWidget>("tl_files_list")->clearSelection();
        for (int r : rows) ctl<QListWidget>("tl_files_list")->item(r)->setSelected(true);
    }
    // Needs a figure that already has axes, since back() on an empty container is undefined.
    fig::Axes& axes() { return *figure().axes().back(); }
};

TEST_F(TlFilesUi, ListShowsTheFilesAndRemovesTheSelectedOnes) {
    const QString a = write("a.txt", "0 1\n1 2\n"), b = write("b.txt", "0 1\n1 3\n"),
                  c = write("c.txt", "0 1\n1 4\n");
    add({a, b, c});
    ASSERT_EQ(dialogs->calls().size(), 1u);  // three files, one dialog
    EXPECT_EQ(dialogs->calls()[0].title, "Adicionar arquivo de Lente Térmica");
    add({a});  // the same file again is a fourth entry
    EXPECT_EQ(listed(), (QStringList{"a.txt", "b.txt", "c.txt", "a.txt"}));
    EXPECT_EQ(ctl<QListWidget>("tl_files_list")->item(1)->toolTip(), b);
    EXPECT_EQ(ctl<QLabel>("tl_files_label")->text(), "4 arquivos carregados");

    struct Step {
        std::initializer_list<int> selected;
        QStringList left;
        QString label;
    };
    // Each step starts from the rows the one before left: {0, 2} picks both a.txt entries out of
    // a, c, a. Taking two rows at once also checks that removing one does not shift the other's
    // index.
    const Step steps[] = {
        {{1}, {"a.txt", "c.txt", "a.txt"}, "3 arquivos carregados"},
        {{0, 2}, {"c.txt"}, "1 arquivo carregado"},
    };
    for (const Step& st : steps) {
        select(st.selected);
        ctl<QPushButton>("tl_remove_file_btn")->click();
        EXPECT_EQ(listed(), st.left);
        EXPECT_EQ(ctl<QLabel>("tl_files_label")->text(), st.label);
    }
    // The rows show bare names, while files() holds full paths.
    EXPECT_EQ(plot().tl_averages().files(), QStringList{c});
    EXPECT_TRUE(messages().empty());

    // Nothing selected: a hint, and nothing goes.
    ctl<QListWidget>("tl_files_list")->clearSelection();
    ctl<QPushButton>("tl_remove_file_btn")->click();
    EXPECT_EQ(messages(),
              (std::vector<QString>{"Aviso|Selecione na lista o(s) arquivo(s) a remover."}));
    EXPECT_EQ(plot().tl_averages().files().size(), 1);

    ctl<QPushButton>("tl_clear_btn")->click();
    EXPECT_EQ(ctl<QListWidget>("tl_files_list")->count(), 0);
    EXPECT_EQ(ctl<QLabel>("tl_files_label")->text(), "0 arquivos carregados");
}

// Three replicates over 0–50 ms and one stopped at 40 ms: past 40 ms the mean is that of the
// three, the box says so and names the short file, and the fit finds the transient's θ.
TEST_F(TlFilesUi, ShortReplicateIsAveragedWithoutInventedPoints) {
    const double theta = 0.3, tc = 2e-3;
    // The step is 0.0499 / 499 = 1e-4, so sample i lies at (i + 1)·1e-4: index 399 is 0.04 and
    // index 400 is 0.0401, the limits the box must show.
    const Array t = Array::LinSpaced(500, 1e-4, 0.05);
    QStringList files;
    std::vector<Array> ys;
    for (int k = 0; k < 4; ++k) {
        Array y = vx::testing::shen_transient(t, 2.0, theta, tc, 0.0, 0.004, unsigned(k + 1));
        const Eigen::Index len = k == 1 ? 400 : 500;  // r1 ends at 0.04 s
        files << write_xy(QString("r%1.txt").arg(k), t.head(len), y.head(len));
        ys.push_back(y.head(len));
    }
    add(files);
    ctl<QComboBox>("fit_type")->setEditText("Lente Térmica (Shen)");
    ctl<QPushButton>("tl_average_btn")->click();
    ASSERT_TRUE(messages().empty());

    std::shared_ptr<fig::Line2D> mean;
    // rfind at position 0 matches only a label that begins with the word.
    for (auto& l : axes().lines())
        if (l->label().rfind("Média", 0) == 0) mean = l;
    ASSERT_NE(mean, nullptr);
    EXPECT_EQ(mean->label(), "Média  (n=3–4)");
    ASSERT_EQ(mean->ydata().size(), 500u);
    // Both ends, and both sides of the step from four files to three.
    for (size_t i : {0u, 399u, 400u, 450u, 499u}) {
        double sum = 0;
        int n = 0;
        for (const Array& y : ys)
            if (Eigen::Index(i) < y.size()) sum += y[Eigen::Index(i)], ++n;
        EXPECT_EQ(n, i < 400 ? 4 : 3);
        // The files carry 12 significant digits, so rounding stays well below this tolerance.
        EXPECT_NEAR(mean->ydata()[i], sum / n, 1e-9) << i;
    }

    std::string box;
    for (auto& tx : axes().texts())
        if (tx->bbox()) box = tx->text();
    for (const char* part : {"Arquivos por trecho:\n  0.0001 – 0.04: n = 4\n",
                             "  0.0401 – 0.05: n = 3\n", "Curto: r1.txt (0.0001 – 0.04)"})
        EXPECT_NE(box.find(part), std::string::npos) << part << "\n" << box;
    const auto at = box.find("θ");
    ASSERT_NE(at, std::string::npos);
    // θ takes two bytes in UTF-8, hence at + 2; stod then stops at the first character that is not
    // part of the number.
    const double fitted = std::stod(box.substr(box.find_first_not_of(' ', at + 2), 8));
    EXPECT_NEAR(fitted, theta, 0.03) << box;
}

}  // namespace
}  // namespace vx::test
