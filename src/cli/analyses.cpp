// The analyses of vornelux-cli, file by file, through the same engines and stages as the window.
#include "cli/analyses.h"

#include <fmt/format.h>

#include <cmath>
#include <memory>

#include "base/error.h"
#include "core/analysis_stages.h"
#include "core/batch_engine.h"
#include "core/experimental_engine.h"
#include "core/io/text_reader.h"
#include "core/model_names.h"
#include "core/tl_fit.h"

namespace vx::cli {

namespace {

// Keeps the text after the last slash, so "dados/a.csv" gives "a.csv" and a bare name comes back
// whole. Files of the same name in different folders get the same text in the results.
std::string file_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A column given by name (as the reader names them) or by 0-based position.
std::string column(const std::vector<std::string>& names, const std::optional<std::string>& given,
                   size_t fallback, const char* option) {
    // Without the option the fallback position is clamped to the last column. In a file with one
    // column the default y (1) becomes min(1, 0) = 0, so x and y are the same column.
    if (!given) {
        if (names.empty()) throw Error("O arquivo não tem colunas.");
        return names[std::min(fallback, names.size() - 1)];
    }
    // Names are tried before positions: a column named "2" is found by that name even when another
    // column stands at position 2.
    for (const std::string& n : names)
        if (n == *given) return n;
    char* end = nullptr;
    const long k = std::strtol(given->c_str(), &end, 10);
    // The whole text must be a number in range: with three columns "2" gives the last one, while
    // "2a", "-1" and "3" fall through to the error. An empty text needs its own test, because
    // strtol returns 0 for it with end at the terminator, which would pass as position 0.
    if (!given->empty() && end && *end == '\0' && k >= 0 && size_t(k) < names.size())
        return names[size_t(k)];
    throw Error(fmt::format("Coluna --{} '{}' não existe (colunas: {}).", option, *given,
                            fmt::join(names, ", ")));
}

// Only the options present change a field; the rest keep the defaults of AnalysisStages.
// raman_rows also calls this, but keeps just x_range.
AnalysisStages stages_of(const Options& o) {
    AnalysisStages s;
    if (auto r = o.value("range")) {
        const auto colon = r->find(':');
        // "0.5:2" splits at the first colon into 0.5 and 2. A missing colon leaves both ends
        // empty, so it gives the same error as an end that cannot be read. The order of the two
        // ends is not checked here.
        const auto lo =
            colon == std::string::npos ? std::nullopt : parse_double(r->substr(0, colon));
        const auto hi =
            colon == std::string::npos ? std::nullopt : parse_double(r->substr(colon + 1));
        if (!lo || !hi) throw Error("--range espera LO:HI, recebeu '" + *r + "'");
        s.x_range = std::make_pair(*lo, *hi);
    }
    if (auto n = o.value("norm")) s.normalisation = *n;
    // --lambda is read only together with --baseline; alone it leaves the stages unchanged.
    if (auto b = o.value("baseline")) {
        s.baseline = *b;
        s.baseline_lambda = o.number("lambda").value_or(100000.0);
    }
    if (auto w = o.integer("smooth")) s.smooth_window = *w;
    return s;
}

// The file's two columns after the analysis stages, as the window draws and fits them.
std::pair<Array, Array> series_of(const std::string& file, const Options& o) {
    // run_files may call this from several threads at once; a local engine keeps each thread's
    // loaded file its own.
    ExperimentalEngine e;
    const std::vector<std::string> names = e.load_file(file);
    const std::string cx = column(names, o.value("x"), 0, "x");
    const std::string cy = column(names, o.value("y"), 1, "y");
    auto [x, y] = e.get_data_xy(cx, cy);
    return stages::apply(std::move(x), std::move(y), stages_of(o));
}

Row base_row(const std::string& file) {
    Row r;
    r.set("arquivo", file_name(file));
    return r;
}

// m and V fall back to 1.0 and 1.5, while M and beam have no default and stay unset when the
// option is omitted.
ShenGeometryValues geometry_of(const Options& o) {
    ShenGeometryValues g;
    g.m = o.number("m").value_or(1.0);
    g.M = o.number("M");
    g.V = o.number("V").value_or(1.5);
    g.beam = o.number("beam");
    return g;
}

// Any text other than the two exact words throws instead of falling back to the default edge.
TlEdge edge_of(const Options& o) {
    const std::string e = o.value("edge").value_or("descida");
    if (e == "descida") return TlEdge::Falling;
    if (e == "subida") return TlEdge::Rising;
    throw Error("--edge espera descida ou subida; recebeu '" + e + "'");
}

// A thermal-lens fit into a row: its parameters under the box's labels, every number it derived
// (D, I(0), I(∞), …) and the reasons it cannot be physical.
void put_tl_fit(Row& r, const TlFitChoice& choice, const ThermalLensResult& t,
                const std::vector<std::string>& warnings) {
    // fit_rows passes the Full choice with an empty model name, so the name is taken from the
    // kind, here and for the labels below.
    r.set("modelo",
          choice.kind == TlFitKind::Full ? std::string(model_names::kShenFull) : choice.model);
    const auto* labels = ExperimentalEngine::_labels_for(
        choice.kind == TlFitKind::Full ? std::string(model_names::kShenFull) : choice.model);
    const FitUncertainty* u = t.uncertainty ? &*t.uncertainty : nullptr;
    for (Eigen::Index i = 0; i < t.params.size(); ++i) {
        // Labels match parameters by position. With no label list, or one that is too short, the
        // third parameter is called "p2".
        const std::string label =
            labels && size_t(i) < labels->size() ? (*labels)[size_t(i)] : fmt::format("p{}", i);
        r.set(label, t.params[i]);
        if (u && i < u->errors.size()) r.set(label + "_erro", u->errors[i]);
    }
    // Only values held as double become cells, and a key already in the row is left alone, so a
    // derived value cannot replace a fitted parameter of the same name. D_erro is written only
    // along with a D set by this loop.
    for (const auto& [key, value] : t.extra)
        if (const double* d = std::get_if<double>(&value); d && !r.get(key)) {
            r.set(key, *d);
            if (key == "D" && t.D_error) r.set("D_erro", *t.D_error);
        }
    if (u) r.set("chi2_reduzido", u->chi2_reduced).set("N", static_cast<long long>(u->n_points));
    r.set("R2", t.r2);
    if (!warnings.empty()) r.set("avisos", fmt::format("{}", fmt::join(warnings, "; ")));
    // "não físico" is not "erro": failed() lets the row pass, so warnings alone do not change the
    // exit code and a requested figure is still drawn.
    r.set("status", std::string(warnings.empty() ? "ok" : "não físico"));
}

// Accepts the kinds Robust and Full and throws for the others. With --intra this runs inside each
// file's call, so a wrong model gives one error row per file.
TlFitChoice tl_choice_of(const Options& o) {
    const TlFitChoice c = tl_fit_choice(o.value("model").value_or(model_names::kShenOffset));
    if (c.kind != TlFitKind::Robust && c.kind != TlFitKind::Full)
        throw Error(
            "--model de tl-average: \"Lente Térmica (Shen)\", \"Lente Térmica + "
            "Offset\" ou \"Lente Térmica (Shen Completo)\".");
    return c;
}

// A missing key and a value that is not a double both read as 0; the caller cannot tell them from
// a stored 0.
double number_in(const DerivedMap& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end()) return 0;
    const double* d = std::get_if<double>(&it->second);
    return d ? *d : 0;
}

}  // namespace

// failed() looks for this exact status and execute prints "mensagem" on the error stream, so these
// keys and the word "erro" must stay in step with commands.cpp.
Row error_row(const std::string& file, const std::string& message) {
    Row r = base_row(file);
    r.set("status", std::string("erro"));
    r.set("mensagem", message);
    return r;
}

// The options are ignored: the static reader takes the file as a whole, with no engine and no
// chosen columns.
std::vector<Row> info_rows(const std::string& file, const Options&) {
    const DataTable t = ExperimentalEngine::read_data_file(file);
    const ReadReport& rep = t.report;
    Row r = base_row(file);
    r.set("colunas", static_cast<long long>(t.n_columns()));
    r.set("linhas", static_cast<long long>(t.n_rows()));
    std::vector<std::string> names;
    // A column with a header is listed as "name = header", one without by its name alone.
    for (size_t i = 0; i < t.names.size(); ++i)
        names.push_back(t.header_of(int(i)).empty() ? t.names[i]
                                                    : t.names[i] + " = " + t.header_of(int(i)));
    r.set("nomes", fmt::format("{}", fmt::join(names, "; ")));
    if (rep.from_text) {
        // A character outside this list gives an empty text, not an error.
        auto mark = [](char c) -> std::string {
            switch (c) {
                case '\t':
                    return "tab";
                case ';':
                    return "ponto e vírgula";
                case ',':
                    return "vírgula";
                case '.':
                    return "ponto";
                case ' ':
                    return "espaço";
                default:
                    return "";
            }
        };
        r.set("separador", mark(rep.separator)).set("decimal", mark(rep.decimal));
    }
    r.set("linhas_de_texto", static_cast<long long>(rep.text_lines));
    r.set("outra_largura", static_cast<long long>(rep.other_width));
    r.set("cabecalho_rodape", static_cast<long long>(rep.outside_block));
    r.set("x_indice", static_cast<long long>(rep.index_as_x ? 1 : 0));
    r.set("resumo", io::read_summary(t));
    r.set("status", std::string("ok"));
    return {r};
}

// Takes one of three ways by model name: the complete Shen form, no fit at all, or the library
// through apply_fit. The run command lands here too, after the project's settings were applied to
// the options.
std::vector<Row> fit_rows(const std::string& file, const Options& o) {
    const std::string model = o.value("model").value_or(model_names::kBestFit);
    auto [x, y] = series_of(file, o);
    Row r = base_row(file);
    // This form needs the geometry, so it goes through fit_tl_choice and not apply_fit. No cycles
    // were averaged, hence 0 for period and span.
    if (model == model_names::kShenFull) {
        const ThermalLensResult t =
            fit_tl_choice({TlFitKind::Full, ""}, x, y, geometry_of(o));  // the panel's defaults
        put_tl_fit(r, {TlFitKind::Full, ""}, t, tl_warnings(t, 0, 0, number_in(t.extra, "D")));
        return {r};
    }
    if (model == model_names::kNoFit) {
        // As the window with no fit chosen: the series is read and processed, nothing fitted.
        r.set("modelo", model).set("pontos", static_cast<long long>(x.size()));
        // Neither "ok" nor "erro": the run does not count this row as a failure.
        r.set("status", std::string("sem ajuste"));
        return {r};
    }
    const FitResult f = ExperimentalEngine().apply_fit(x, y, model);
    // A result without a fit is a failure although nothing was thrown. The row is built here
    // because error_row would not carry the model name.
    if (!f.has_fit()) {
        r.set("modelo", model);
        r.set("status", std::string("erro"));
        r.set("mensagem", std::string("O ajuste não convergiu."));
        return {r};
    }
    // The result can name a model other than the one asked for, and the labels must follow that
    // name or the parameters would be written under the wrong headings.
    const std::string name = f.name.value_or(model);
    r.set("modelo", name);
    const auto* labels = ExperimentalEngine::_labels_for(name);
    const FitUncertainty* u = f.uncertainty ? &*f.uncertainty : nullptr;
    for (Eigen::Index i = 0; i < f.params->size(); ++i) {
        const std::string label =
            labels && size_t(i) < labels->size() ? (*labels)[size_t(i)] : fmt::format("p{}", i);
        r.set(label, (*f.params)[i]);
        // NaN (an empty cell) where the data do not fix the parameter.
        if (u && i < u->errors.size()) r.set(label + "_erro", u->errors[i]);
    }
    // R2 is set even when the fit has none, as NaN; chi2_reduzido and N are left out when there is
    // no uncertainty.
    r.set("R2", f.r2.value_or(std::nan("")));
    if (u) {
        r.set("chi2_reduzido", u->chi2_reduced).set("N", static_cast<long long>(u->n_points));
        if (u->weighted) r.set("ponderado", static_cast<long long>(1));
    }
    r.set("status", std::string("ok"));
    return {r};
}

std::vector<Row> raman_rows(const std::string& file, const Options& o) {
    ExperimentalEngine e;
    const std::vector<std::string> names = e.load_file(file);
    auto [x, y] =
        e.get_data_xy(column(names, o.value("x"), 0, "x"), column(names, o.value("y"), 1, "y"));
    // As the window's Raman action: clipped first, then the background as chosen.
    RamanOptions options;
    // Only the range is copied. Passing all the stages would subtract the --baseline here and then
    // again in the "analise" branch below.
    AnalysisStages clip_only;
    clip_only.x_range = stages_of(o).x_range;
    std::tie(x, y) = stages::apply(std::move(x), std::move(y), clip_only);
    // Tested before the background and the fit, so both start with at least one point.
    if (x.size() == 0) throw Error("Deconvolução falhou: nenhum ponto no intervalo X.");
    const std::string background = o.value("background").value_or("nenhum");
    if (background == "analise") {
        // The baseline is computed from the clipped points, so --range changes it too.
        y = ExperimentalEngine::correct_baseline(x, y, o.value("baseline").value_or("Linear"),
                                                 o.number("lambda").value_or(100000.0));
    } else if (background.rfind("poli", 0) == 0 && background.size() == 5 && background[4] >= '0' &&
               background[4] <= '3') {
        // Turns the digit into the order: "poli2" gives '2' - '0' = 2. y is left as it is and the
        // order travels to the fit in options. "poli4" and "poli12" fail the test above and end in
        // the error.
        options.baseline_order = background[4] - '0';
    } else if (background != "nenhum") {
        throw Error("--background espera nenhum, analise ou poli0…poli3; recebeu '" + background +
                    "'");
    }
    // The number of peaks is not checked here; it goes to the deconvolution as given.
    const int n = o.integer("peaks").value_or(2);
    const std::string shape = o.value("shape").value_or("Lorentziano");
    const DeconvolutionResult d = ExperimentalEngine::raman_deconvolution(x, y, n, shape, options);
    Row r = base_row(file);
    r.set("forma", shape);
    r.set("picos", static_cast<long long>(d.bands.size()));
    for (size_t k = 0; k < d.bands.size(); ++k) {
        const RamanBand& b = d.bands[k];
        // Bands are numbered from 1 in the order of d.bands, so k = 0 fills centro1, fwhm1,
        // altura1 and area1.
        const std::string i = std::to_string(k + 1);
        r.set("centro" + i, b.centre).set("centro" + i + "_erro", b.centre_se);
        r.set("fwhm" + i, b.fwhm).set("fwhm" + i + "_erro", b.fwhm_se);
        r.set("altura" + i, b.height).set("altura" + i + "_erro", b.height_se);
        r.set("area" + i, b.area).set("area" + i + "_erro", b.area_se);
    }
    r.set("R2", d.r2);
    r.set("avaliacoes", static_cast<long long>(d.evaluations));
    if (!d.warnings.empty()) r.set("avisos", fmt::format("{}", fmt::join(d.warnings, "; ")));
    // A fit that did not converge still reports its bands, and its status is not one that failed()
    // counts.
    r.set("status", std::string(d.converged ? "ok" : "não convergiu"));
    return {r};
}

std::vector<Row> tl_intra_rows(const std::string& file, const Options& o) {
    // Settled before the file is opened, so a wrong model is reported ahead of any reading
    // problem.
    const TlFitChoice choice = tl_choice_of(o);
    ExperimentalEngine e;
    const std::vector<std::string> names = e.load_file(file);
    const std::string cx = column(names, o.value("x"), 0, "x");
    const std::string cy = column(names, o.value("y"), 1, "y");
    auto [x, y] = e.get_data_xy(cx, cy);
    // As the window's intra-file action: the switching instant from a chopper reference column
    // when the file has one, else fitted on the chosen edge.
    const std::optional<Array> ref = tl_reference_column(e, cx, cy);
    // edge_of runs even when a reference column was found, so a misspelt --edge still fails. The
    // pointer aims into the local ref, which outlives the call.
    const CycleAverage d = ExperimentalEngine::average_tl_decay(
        x, y, o.integer("cycles"), edge_of(o), ref ? &*ref : nullptr,
        tl_onset_shape(choice, geometry_of(o)));
    const ThermalLensResult t = fit_tl_choice(choice, d.t, d.mean, geometry_of(o));
    Row r = base_row(file);
    r.set("periodo", d.period).set("ciclos", static_cast<long long>(d.n_cycles));
    // Written from the average's own edge, not from --edge, since a reference column can decide
    // it.
    r.set("borda", std::string(d.edge == TlEdge::Falling ? "descida" : "subida") +
                       (d.from_reference ? " (referência)" : ""));
    put_tl_fit(r, choice, t, tl_warnings(t, d.period, d.span, number_in(t.extra, "D")));
    return {r};
}

std::vector<Row> tl_average_rows(const std::vector<std::string>& files, const Options& o) {
    const TlFitChoice choice = tl_choice_of(o);
    // The columns are read as integers and do not go through column(), so names are not looked up
    // here.
    const MultiFileAverage avg = ExperimentalEngine::average_tl_files(
        files, o.integer("x").value_or(0), o.integer("y").value_or(1));
    const TlMeanFit fitted = fit_tl_mean(choice, avg.x_ref, avg.mean, edge_of(o), geometry_of(o));
    Row r;
    r.set("arquivo", fmt::format("média de {} arquivos", avg.n_files));
    r.set("arquivos", static_cast<long long>(avg.n_files));
    // "curtos" and "ignorados" are set only when their lists have entries.
    if (!avg.short_files.empty()) {
        std::vector<std::string> names;
        for (const auto& f : avg.short_files) names.push_back(file_name(f.path));
        r.set("curtos", fmt::format("{}", fmt::join(names, ";")));
    }
    if (!avg.skipped.empty()) {
        std::vector<std::string> names;
        for (const auto& f : avg.skipped) names.push_back(file_name(f));
        r.set("ignorados", fmt::format("{}", fmt::join(names, ";")));
    }
    if (fitted.decay) r.set("ciclos", static_cast<long long>(fitted.decay->n_cycles));
    const ThermalLensResult& t = fitted.result;
    // Without a cycle average there is no period or span, and 0 is passed for both, as in
    // fit_rows.
    put_tl_fit(r, choice, t,
               fitted.decay ? tl_warnings(t, fitted.decay->period, fitted.decay->span,
                                          number_in(t.extra, "D"))
                            : tl_warnings(t, 0, 0, number_in(t.extra, "D")));
    return {r};
}

std::vector<Row> batch_rows(const std::vector<std::string>& files, const Options& o) {
    ExperimentalEngine exp;
    BatchEngine batch(exp);
    const int cx = o.integer("x").value_or(0), cy = o.integer("y").value_or(1);
    // An exception from here or from fit_all ends the whole batch, which execute answers with a
    // single error row. A failure stored in sample.error costs only that sample.
    for (const std::string& f : files) batch.add_from_file(f, "", cx, cy);
    const std::string model = o.value("model").value_or(model_names::kBestFit);
    // The geometry goes with the complete Shen form only, with the batch section's defaults.
    std::optional<ShenGeometry> geometry;
    // For other models the geometry stays empty, while the beam radius is passed to fit_all in
    // either case.
    if (model == model_names::kShenFull) {
        geometry.emplace();
        geometry->m = o.number("m").value_or(1.0);
        // M is handed over as text, unlike m and V, which are converted to numbers here.
        if (auto M = o.value("M")) geometry->M = *M;
        geometry->V = o.number("V").value_or(1.5);
    }
    batch.fit_all(model, o.number("beam"), o.flag("average-cycles"), o.integer("cycles"), geometry);
    std::vector<Row> rows;
    for (const SampleResult& sample : batch.samples) {
        Row r;
        r.set("arquivo", sample.label);
        if (sample.model) r.set("modelo", *sample.model);
        if (sample.popt)
            for (Eigen::Index i = 0; i < sample.popt->size(); ++i)
                r.set(sample.plabels && size_t(i) < sample.plabels->size()
                          ? (*sample.plabels)[size_t(i)]
                          : fmt::format("p{}", i),
                      (*sample.popt)[i]);
        // As in put_tl_fit, only doubles are written and a fitted parameter keeps its cell when a
        // derived value has the same key.
        for (const auto& [key, value] : sample.derived)
            if (const double* d = std::get_if<double>(&value); d && !r.get(key)) r.set(key, *d);
        for (const auto& [key, sigma] : sample.errors) r.set(key + "_erro", sigma);
        if (sample.n_cycles) r.set("ciclos", static_cast<long long>(*sample.n_cycles));
        if (sample.r2) r.set("R2", *sample.r2);
        // The error decides the status even if parameters were written above. With neither error
        // nor parameters the sample is "sem ajuste", which is not a failure.
        if (sample.error) {
            r.set("status", std::string("erro")).set("mensagem", *sample.error);
        } else {
            r.set("status", std::string(sample.popt ? "ok" : "sem ajuste"));
        }
        rows.push_back(std::move(r));
    }
    if (auto key = o.value("calibration")) {
        // The samples' labels, as the window passes them: labels that read as numbers are the
        // line's X.
        const auto [values, labels] = batch.parameter_series(*key);
        Row r;
        r.set("arquivo", std::string("calibração"));
        r.set("modelo", "linear em " + *key);
        // Only when every value is NaN is there no line to fit; a series with some numbers goes to
        // calibration() as it is. This row's "erro" makes the run end with code 1 even if all
        // samples succeeded.
        if (values.isNaN().all()) {
            r.set("status", std::string("erro"))
                .set("mensagem", "Nenhuma amostra possui o parâmetro '" + *key + "'.");
        } else {
            const CalibrationResult c = BatchEngine::calibration(values, labels);
            r.set("inclinacao", c.slope).set("inclinacao_erro", c.slope_error);
            r.set("intercepto", c.intercept).set("intercepto_erro", c.intercept_error);
            r.set("R2", c.r2);
            r.set("status", std::string("ok"));
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace vx::cli
