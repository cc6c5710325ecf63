// Raman peak deconvolution: the spectrum of the Graph tab's columns split into 1…8 peaks, drawn
// with their sum, each component filled, and a box of the fitted parameters.
#include <fmt/format.h>

#include <QComboBox>
#include <string>
#include <vector>

#include "core/error.h"
#include "figure/figure.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/dialogs.h"
#include "ui/job_runner.h"
#include "ui/panel_read.h"
#include "ui/plot_ui.h"
#include "ui/sidebar_ui.h"

namespace vx {

namespace {

// Component i (from 0) takes colour i.
const char* const COMPONENT_COLORS[] = {"#3498db", "#27ae60", "#e67e22", "#8e44ad",
                                        "#16a085", "#d35400", "#2980b9", "#c0392b"};

std::vector<double> to_vector(const Array& a) {
    return std::vector<double>(a.begin(), a.end());
}

// A whole number as typed: blanks around it and one sign allowed, digits only. Anything else
// ("2.5", "dois", "") is refused with a message the user can act on.
double parse_peak_count(const QString& typed) {
    const QString t = typed.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i >= t.size())
        throw Error(fmt::format("Número de picos inválido: '{}'.", typed.toStdString()));
    double n = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            throw Error(fmt::format("Número de picos inválido: '{}'.", typed.toStdString()));
        n = n * 10 + (t[i].unicode() - '0');
    }
    return negative ? -n : n;
}

// Each pair of consecutive blanks becomes one blank, scanning left to right.
std::string single_blanks(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ' ' && i + 1 < s.size() && s[i + 1] == ' ') {
            r += ' ';
            ++i;
        } else {
            r += s[i];
        }
    }
    return r;
}

}  // namespace

void PlotUI::deconvolve_raman() {
    if (!_exp_file || _exp_file->isEmpty()) {
        dialogs().warning(this, "Aviso", "Carregue um arquivo de dados primeiro.");
        return;
    }
    SidebarUI* s = sidebar();
    Array x, y;
    DeconvolutionResult res;
    QString shape;
    try {
        // The raw columns: the plot's clipping, normalisation, baseline and smoothing do not
        // apply to the spectrum deconvolved.
        const QString col_x = panel::text(s ? s->col_x_selector : nullptr, QString());
        const QString col_y = panel::text(s ? s->col_y_selector : nullptr, QString());
        std::tie(x, y) = exp_engine->get_data_xy(col_x.toStdString(), col_y.toStdString());
        const QComboBox* n_box = s ? s->raman_n_peaks : nullptr;
        const double n_peaks = n_box ? parse_peak_count(n_box->currentText()) : 2.0;
        shape = panel::text(s ? s->raman_peak_type : nullptr, "Lorentziano");
        res = jobs().run(QString("Deconvolução Raman (%1 picos)").arg(n_peaks),
                         [&](Progress* progress) {
                             return ExperimentalEngine::raman_deconvolution(
                                 x, y, n_peaks, shape.toStdString(), progress);
                         });
    } catch (const std::exception& e) {
        dialogs().error(this, "Erro na Deconvolução", QString::fromUtf8(e.what()));
        return;
    }

    try {
        figure->clear();
        fig::AxesPtr ax = figure->add_subplot(1, 1, 1);
        const std::vector<double> xs = to_vector(x);

        fig::LineProps data;
        data.linestyle = fig::LineStyle::None;
        data.marker = fig::Marker::Circle;
        data.markersize = 3;
        data.color = "#2c3e50";
        data.alpha = 0.6;
        data.label = "Dados";
        data.zorder = 5;
        ax->plot(xs, to_vector(y), data);

        fig::LineProps total;
        total.linewidth = 2.5;
        total.color = "#e74c3c";
        total.label = fmt::format("Ajuste total  (R²={:.4f})", res.r2);
        total.zorder = 6;
        ax->plot(xs, to_vector(res.total), total);

        const std::string shape_name = shape.toStdString();
        for (std::size_t i = 0; i < res.components.size(); ++i) {
            const char* color = COMPONENT_COLORS[i % std::size(COMPONENT_COLORS)];
            fig::FillProps band;
            band.color = color;
            band.alpha = 0.25;
            ax->fill_between(xs, to_vector(res.components[i]), 0.0, band);
            fig::LineProps comp;
            comp.linestyle = fig::LineStyle::Dashed;
            comp.linewidth = 1.5;
            comp.color = color;
            comp.label = fmt::format("Pico {}  ({})", i + 1, shape_name);
            ax->plot(xs, to_vector(res.components[i]), comp);
        }

        std::string box = fmt::format("R² = {:.5f}", res.r2);
        for (const std::string& label : res.labels) box += "\n" + single_blanks(label);
        ax->text(0.02, 0.98, box, fig::result_box_props(8, 0.4, 0.88, "gray"));

        _apply_labels(*ax, s);
        apply_style(*ax, s);
        canvas->draw();
    } catch (const std::exception& e) {
        dialogs().error(this, "Erro na Deconvolução", QString::fromUtf8(e.what()));
    }
}

}  // namespace vx
