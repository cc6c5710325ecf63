/*
 * Draws figures and reads project settings by working the real window's controls from code. draw()
 * fills in the widgets from the options, queues answers for the file dialogs, clicks the button
 * that runs the action, and then saves the current frame's figure. Errors the window would show
 * are picked out of the scripted dialogs' call list and thrown as Error. One window serves all
 * draws of an object, and nothing here resets its controls between them.
 */
#include "cli/window_figure.h"

#include <fmt/format.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include "base/error.h"
#include "core/model_names.h"
#include "figure/figure.h"
#include "ui/menu_ui.h"
#include "ui/panel/slider_row.h"
#include "ui/plot_ui.h"
#include "ui/project_file.h"
#include "ui/scripted_dialogs.h"
#include "ui/sidebar_ui.h"

namespace vx::cli {

// Members are destroyed in reverse order, so the window goes before this handle on the dialogs it
// was built with.
struct WindowFigure::Impl {
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<MainMenu> window;
};

namespace {

// The item of a list whose text is `typed` or starts with it ("Pico" for "Pico  (÷ Máximo)").
void choose(QComboBox* box, const std::string& typed, const char* option) {
    if (!box) return;
    const QString t = QString::fromStdString(typed);
    // The exact text is tried first, so an item that merely begins with the typed text cannot win
    // over the one that equals it.
    int i = box->findText(t);
    if (i < 0) i = box->findText(t, Qt::MatchStartsWith);
    // An editable box takes a text outside its list as free input; any other box refuses it.
    if (i < 0 && box->isEditable()) {
        box->setEditText(t);
        return;
    }
    if (i < 0) throw Error(fmt::format("--{}: '{}' não está na lista da janela.", option, typed));
    box->setCurrentIndex(i);
}

// A column is looked up by name first and only then by zero-based position, so a column actually
// named 2 wins over the third one.
void choose_column(QComboBox* box, const std::optional<std::string>& given, const char* option) {
    if (!box || !given) return;
    if (box->findText(QString::fromStdString(*given)) >= 0) return choose(box, *given, option);
    bool ok = false;
    const int k = QString::fromStdString(*given).toInt(&ok);
    if (!ok || k < 0 || k >= box->count())
        throw Error(fmt::format("Coluna --{} '{}' não existe.", option, *given));
    box->setCurrentIndex(k);
}

// The last message the window showed as an error or a warning, if the action showed one.
std::optional<std::string> failure(const ScriptedDialogs& d, size_t since) {
    // Walks back from the newest call and stops at since: with 5 calls and since at 3 it looks at
    // 4, then 3.
    for (size_t i = d.calls().size(); i-- > since;) {
        const auto& c = d.calls()[i];
        if (c.kind == ScriptedDialogs::Kind::Error || c.kind == ScriptedDialogs::Kind::Warning)
            return (c.title + ": " + c.text).toStdString();
    }
    return std::nullopt;
}

}  // namespace

WindowFigure::WindowFigure() : impl_(std::make_unique<Impl>()) {
    impl_->window = std::make_unique<MainMenu>(impl_->dialogs);
    impl_->window->resize(1400, 900);
}

WindowFigure::~WindowFigure() = default;

void WindowFigure::draw(const std::string& command, const std::vector<std::string>& files,
                        const Options& o, const std::string& out) {
    ScriptedDialogs& d = *impl_->dialogs;
    SidebarUI& s = *impl_->window->sidebar();
    // The call list grows over the window's life; starting from its present size keeps an earlier
    // file's error from being blamed on this one.
    const size_t since = d.calls().size();
    auto open = [&](const std::string& f) {
        // The answer has to be queued before the click, which is what asks for the file.
        d.open_answers().push_back(QString::fromStdString(f));
        s.graph().open_file_button()->click();
        if (auto f2 = failure(d, since)) throw Error(*f2);
    };
    if (command == "run") {
        // The project goes in before the data file and the options below, so that explicit options
        // are applied on top of it. The caller must have set --project.
        d.open_answers().push_back(QString::fromStdString(*o.value("project")));
        s.file().open_project_button()->click();
        if (auto f = failure(d, since)) throw Error(*f);
    }
    // Averaging without --intra takes its files as a batch further down; every other case opens
    // just the first, so files must not be empty.
    if (command != "tl-average" || o.flag("intra")) open(files.front());
    choose_column(s.control<QComboBox>("col_x_selector"), o.value("x"), "x");
    choose_column(s.control<QComboBox>("col_y_selector"), o.value("y"), "y");
    if (auto r = o.value("range")) {
        // A range of 200:800 puts 200 in xmin and 800 in xmax, as text.
        const auto colon = r->find(':');
        s.control<QCheckBox>("apply_limits_exp")->setChecked(true);
        s.control<QLineEdit>("xmin")->setText(QString::fromStdString(r->substr(0, colon)));
        s.control<QLineEdit>("xmax")->setText(QString::fromStdString(r->substr(colon + 1)));
    }
    if (command == "fit" || command == "run") {
        if (auto m = o.value("model")) choose(s.control<QComboBox>("fit_type"), *m, "model");
        if (auto n = o.value("norm")) choose(s.control<QComboBox>("norm_type"), *n, "norm");
        if (auto b = o.value("baseline")) {
            s.control<QCheckBox>("apply_baseline")->setChecked(true);
            choose(s.control<QComboBox>("baseline_method"), *b, "baseline");
            if (auto l = o.value("lambda"))
                s.control<QLineEdit>("baseline_lambda")->setText(QString::fromStdString(*l));
        }
        if (auto w = o.integer("smooth")) {
            s.control<QCheckBox>("apply_smooth")->setChecked(true);
            s.control<SliderRow>("smooth_window")->set_value(*w);
        }
        // The click runs the analysis with whatever the controls hold, so every option has to be
        // set before it.
        s.plot_button()->click();
    } else if (command == "raman") {
        if (auto n = o.value("peaks")) choose(s.control<QComboBox>("raman_n_peaks"), *n, "peaks");
        if (auto sh = o.value("shape"))
            choose(s.control<QComboBox>("raman_peak_type"), *sh, "shape");
        const std::string bg = o.value("background").value_or("nenhum");
        // Positions in the window's list: nenhum is 0, analise is 1, and any other text is placed
        // by its final digit, so one ending in 2 gives 3 + 2 = 5. Reordering that list breaks
        // this.
        const int choice = bg == "nenhum" ? 0 : bg == "analise" ? 1 : 3 + (bg.back() - '0');
        s.control<QComboBox>("raman_baseline")->setCurrentIndex(choice);
        if (auto b = o.value("baseline"))
            choose(s.control<QComboBox>("baseline_method"), *b, "baseline");
        s.raman().deconvolve_button()->click();
    } else if (command == "tl-average") {
        // The geometry of the complete form is read from the batch section's entries.
        auto put = [](QLineEdit* e, const std::optional<std::string>& v) {
            if (e && v) e->setText(QString::fromStdString(*v));
        };
        put(s.control<QLineEdit>("batch_geo_m"), o.value("m"));
        put(s.control<QLineEdit>("batch_geo_M"), o.value("M"));
        put(s.control<QLineEdit>("batch_geo_V"), o.value("V"));
        put(s.control<QLineEdit>("batch_beam_radius"), o.value("beam"));
        put(s.control<QLineEdit>("tl_n_cycles"), o.value("cycles"));
        choose(s.control<QComboBox>("fit_type"),
               o.value("model").value_or(model_names::kShenOffset), "model");
        // Only subida selects the second entry; an absent option or any other text selects the
        // first.
        s.control<QComboBox>("tl_edge")->setCurrentIndex(o.value("edge") == "subida" ? 1 : 0);
        if (o.flag("intra")) {
            s.tl().intra_button()->click();
        } else {
            QStringList paths;
            for (const std::string& f : files) paths << QString::fromStdString(f);
            // Drops the files a previous draw left in the batch, which would otherwise enter this
            // average.
            s.tl().clear_button()->click();
            d.open_many_answers().push_back(paths);
            s.tl().add_button()->click();
            // Here the number is matched as item text, not used as a position, and integer()
            // throws for a column name. Without options the columns are 0 and 1.
            choose(s.control<QComboBox>("tl_col_x"), std::to_string(o.integer("x").value_or(0)),
                   "x");
            choose(s.control<QComboBox>("tl_col_y"), std::to_string(o.integer("y").value_or(1)),
                   "y");
            s.tl().average_button()->click();
        }
    } else {
        throw Error("Este comando não desenha figura.");
    }
    // Lets events the action left pending run before its messages are checked and the figure is
    // saved.
    QApplication::processEvents();
    if (auto f = failure(d, since)) throw Error(*f);
    if (!impl_->window->current_frame()->figure()->save(QString::fromStdString(out)))
        throw Error("Não foi possível escrever a figura " + out);
}

namespace {

// Loads the project into a temporary window and copies the settings its controls then hold into o,
// as the texts the options would carry. The window is gone on return.
void apply_project_settings(const std::string& project, Options& o) {
    if (!QApplication::instance()) throw Error("Ler um projeto precisa da interface gráfica.");
    MainMenu window(std::make_shared<ScriptedDialogs>());
    SidebarUI& s = *window.sidebar();
    project::apply_project_text(s, project::read_project_file(QString::fromStdString(project)));
    auto set = [&](const char* name, const QString& value) {
        if (!o.value(name)) o.values[name] = value.toStdString();
    };
    const PreprocSettings pre = s.preproc().settings();
    set("model", s.fit().model());
    set("norm", pre.norm);
    // Smoothing that is off in the project adds no option at all, since a --smooth value would
    // turn it on.
    if (pre.smooth) set("smooth", QString::number(int(pre.smooth_window)));
}

}  // namespace

namespace {

// Adapts WindowFigure to the Figures interface. The window is a member, so it is built once and
// reused by every draw of this object.
class HiddenWindowFigures : public Figures {
  public:
    void draw(const std::string& command, const std::vector<std::string>& files, const Options& o,
              const std::string& out) override {
        window_.draw(command, files, o, out);
    }

  private:
    WindowFigure window_;
};

}  // namespace

const WindowParts& window_parts() {
    // A static, so the address handed to use_window() stays valid until the process ends.
    static const WindowParts parts{
        [] {
            // Qt widgets cannot be built without a QApplication, so this is checked before the
            // window is constructed.
            if (!QApplication::instance()) throw Error("--figure precisa da interface gráfica.");
            return std::unique_ptr<Figures>(std::make_unique<HiddenWindowFigures>());
        },
        apply_project_settings};
    return parts;
}

}  // namespace vx::cli
