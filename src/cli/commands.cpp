// The subcommands of vornelux-cli and the loop that runs one over many files.
#include "cli/commands.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>

#include "base/error.h"
#include "cli/analyses.h"
#include "cli/options.h"
#include "cli/rows.h"
#include "cli/window.h"
#include "numeric/parallel.h"

namespace vx::cli {

namespace {

// One entry of the command table. At least one of the two functions must be set; takes_all_files
// decides between them for each run. An entry given nullptr holds an empty std::function, which
// tests false and throws std::bad_function_call if called.
struct Command {
    const char* name;
    const char* usage;
    const char* help;
    OptionSpec spec;
    // One file's rows; throws vx::Error (or anything) for a file that fails.
    std::function<std::vector<Row>(const std::string& file, const Options& o)> per_file;
    // All files at once (the multi-file average, the batch): used instead of per_file.
    std::function<std::vector<Row>(const std::vector<std::string>& files, const Options& o)>
        all_files;
};

// These sets are the building blocks that spec_of copies into each command's option list. An
// option that an analysis reads must also be in its command's spec, or the parser has no entry for
// it.
const std::set<std::string> COMMON_VALUES = {"jobs", "output", "figure"};
const std::set<std::string> COMMON_FLAGS = {"json", "help"};
const std::set<std::string> COLUMN_VALUES = {"x", "y"};
const std::set<std::string> STAGE_VALUES = {"range", "norm", "baseline", "lambda", "smooth"};
const std::set<std::string> SHEN_VALUES = {"m", "M", "V", "beam"};
const std::set<std::string> MODEL_VALUES = {"model"};
const std::set<std::string> TL_VALUES = {"model", "edge", "cycles"};
const std::set<std::string> BATCH_VALUES = {"model", "cycles", "calibration"};
const std::set<std::string> RAMAN_VALUES = {"peaks", "shape",    "background",
                                            "range", "baseline", "lambda"};

// Joins the common options with the given sets. Since the target is a set, a name present in two
// groups is kept once. The groups come as pointers, which lets the initializer list avoid copying
// them.
OptionSpec spec_of(std::initializer_list<const std::set<std::string>*> values,
                   std::set<std::string> flags = {}) {
    OptionSpec s;
    s.with_value = COMMON_VALUES;
    for (const auto* v : values) s.with_value.insert(v->begin(), v->end());
    s.flags = COMMON_FLAGS;
    s.flags.insert(flags.begin(), flags.end());
    return s;
}

// Printed with << and not passed through fmt::format, so the braces of {stem} stand as written.
// Doubling them would show both to the user.
const char* COMMON_HELP =
    "Opções comuns:\n"
    "  --json            uma linha JSON por resultado, em vez de CSV\n"
    "  -o, --output F    resultados no arquivo F em vez da saída padrão\n"
    "  -j, --jobs N      quantos núcleos usar, cada um com um arquivo por vez (padrão:\n"
    "                    todos)\n"
    "  --figure OUT      a figura de cada arquivo (.png, .pdf, .svg); {stem} é o nome do\n"
    "                    arquivo sem extensão, necessário quando há vários arquivos\n"
    "  -h, --help        esta ajuda\n";

const char* STAGE_HELP =
    "Colunas e etapas de análise (as da aba Análise):\n"
    "  --x COL, --y COL  coluna por nome (como em 'info') ou posição a partir de 0\n"
    "  --range LO:HI     recorta os dados ao intervalo X fechado\n"
    "  --norm NOME       normalização: Nenhuma, Pico, Área, Min-Max, Z-Score\n"
    "  --baseline NOME   linha de base: Linear, Polinomial, ALS, Mínimo\n"
    "  --lambda L        parâmetro da linha de base (padrão 100000)\n"
    "  --smooth W        suavização Savitzky–Golay com janela W\n";

// Reads each part whole and appends its rows in the order of the command line. Values come back
// through read_csv, so the rows are those of the earlier runs and nothing is fitted again.
std::vector<Row> merge_rows(const std::vector<std::string>& files, const Options&) {
    std::vector<Row> rows;
    for (const std::string& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in) throw Error("Não foi possível ler " + f);
        std::ostringstream text;
        text << in.rdbuf();
        for (Row& r : read_csv(text.str())) rows.push_back(std::move(r));
    }
    return rows;
}

// Built once, at the first call, and kept until the program ends, so the pointers that
// find_command returns stay valid. The fields follow the order of Command: name, usage, help,
// spec, per_file, all_files. tl-average is the only entry with both functions; run shares fit_rows
// with fit and differs in what run() does to its options beforehand.
const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"info", "info FILE…", "Como cada arquivo é lido: colunas, linhas e o que ficou de fora.\n",
         spec_of({}), info_rows, nullptr},
        {"fit", "fit FILE… --model NOME [--x COL --y COL] [etapas]",
         "Ajusta um modelo da biblioteca, \"Automático (Melhor Ajuste)\", \"Ajuste Inteligente "
         "(IA)\"\nou um modelo de lente térmica a cada arquivo.\n"
         "  --model NOME      o nome como na lista de ajustes da janela\n"
         "  --m, --M, --V, --beam   geometria de \"Lente Térmica (Shen Completo)\"\n",
         spec_of({&COLUMN_VALUES, &STAGE_VALUES, &SHEN_VALUES, &MODEL_VALUES}), fit_rows, nullptr},
        {"tl-average", "tl-average FILE… [--intra] --model NOME [--edge descida|subida]",
         "Médias de lente térmica e seu ajuste, como na seção Lente Térmica da janela.\n"
         "  --intra           a média dos ciclos do chopper de cada arquivo (uma linha por\n"
         "                    arquivo); sem ela, a média de todos os arquivos (uma linha)\n"
         "  --model NOME      \"Lente Térmica (Shen)\", \"Lente Térmica + Offset\" (padrão) ou\n"
         "                    \"Lente Térmica (Shen Completo)\"\n"
         "  --edge B          a borda em que a excitação começa: descida (padrão) ou subida;\n"
         "                    uma coluna de referência do chopper no arquivo decide sozinha\n"
         "  --cycles N        quantos ciclos entram na média (padrão: todos)\n"
         "  --x COL, --y COL  as colunas (com --intra, por nome ou posição; sem, por posição)\n"
         "  --m, --M, --V, --beam   geometria da forma completa e raio do feixe (para D)\n",
         spec_of({&COLUMN_VALUES, &SHEN_VALUES, &TL_VALUES}, {"intra"}), tl_intra_rows,
         tl_average_rows},
        {"raman", "raman FILE… --peaks N --shape FORMA [--background B] [--range LO:HI]",
         "Deconvolução de picos Raman, como na seção Raman da janela.\n"
         "  --peaks N         1 a 8 picos (padrão 2)\n"
         "  --shape FORMA     Lorentziano, Gaussiano ou Pseudo-Voigt (padrão Lorentziano)\n"
         "  --background B    nenhum (dados brutos), analise (a linha de base de --baseline e\n"
         "                    --lambda), poli0…poli3 (polinômio ajustado com os picos)\n"
         "  --range LO:HI     o intervalo X ajustado\n",
         spec_of({&COLUMN_VALUES, &RAMAN_VALUES}), raman_rows, nullptr},
        {"batch", "batch FILE… --model NOME [--average-cycles] [--calibration CHAVE]",
         "Cada arquivo é uma amostra de um lote, ajustada como na seção Lote da janela.\n"
         "  --model NOME      o ajuste de todas as amostras (padrão Automático)\n"
         "  --x N, --y N      as colunas por posição, a partir de 0 (padrão 0 e 1)\n"
         "  --average-cycles  ajusta o decaimento médio dos ciclos do chopper\n"
         "  --cycles N        quantos ciclos entram na média (padrão: todos)\n"
         "  --calibration K   uma linha a mais com a reta de calibração do parâmetro K\n"
         "  --m, --M, --V, --beam   geometria de \"Lente Térmica (Shen Completo)\"\n",
         spec_of({&COLUMN_VALUES, &SHEN_VALUES, &BATCH_VALUES}, {"average-cycles"}), nullptr,
         batch_rows},
        {"run", "run PROJETO.vnx FILE… [--x COL --y COL]",
         "Aplica a cada arquivo a análise que um projeto salvo descreve (o ajuste, a\n"
         "normalização e a suavização), como a janela com o projeto aberto.\n",
         spec_of({&COLUMN_VALUES}), fit_rows, nullptr},
        {"merge", "merge PARTE.csv…",
         "Junta os CSV de várias execuções (por exemplo as partes de um job array) em um só,\n"
         "na ordem dada, com a união das colunas.\n",
         spec_of({}), nullptr, merge_rows},
    };
    return table;
}

// The match is exact, with no abbreviations or change of case; an unknown name gives null, which
// run() reports.
const Command* find_command(const std::string& name) {
    for (const Command& c : commands())
        if (name == c.name) return &c;
    return nullptr;
}

// The stream is the caller's choice: the help that was asked for goes to the output, the usage
// after a mistake to the error stream.
void print_usage(std::ostream& out) {
    out << "uso: vornelux-cli COMANDO [opções] ARQUIVO…\n\nComandos:\n";
    for (const Command& c : commands()) out << "  " << c.usage << "\n";
    out << "\n'vornelux-cli COMANDO --help' mostra as opções de cada comando.\n";
}

void print_help(const Command& c, std::ostream& out) {
    out << "uso: vornelux-cli " << c.usage << "\n\n" << c.help << "\n";
    if (c.spec.with_value.count("range")) out << STAGE_HELP << "\n";
    out << COMMON_HELP;
}

// The order in which the lanes take the files: the largest first, so that a long file is not
// the last one left while the other lanes have nothing to do; files of one size in their order.
std::vector<size_t> largest_first(const std::vector<std::string>& files) {
    // A file that stat cannot read keeps size 0 and sorts among the last. Nothing is reported
    // here; the problem is left for the command that opens the file.
    std::vector<long long> size(files.size(), 0);
    constexpr size_t kBlock = 64;
    // Works in blocks of 64 files, rounded up: 130 files give (130 + 63) / 64 = 3 blocks, the last
    // covering 128 and 129. Each block writes only its own elements of size, so no lock is needed.
    numeric::parallel_for((files.size() + kBlock - 1) / kBlock, [&](size_t b) {
        for (size_t i = b * kBlock; i < std::min(files.size(), (b + 1) * kBlock); ++i) {
            struct stat st;
            if (::stat(files[i].c_str(), &st) == 0) size[i] = static_cast<long long>(st.st_size);
        }
    });
    std::vector<size_t> order(files.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts positions, not names: sizes 10, 30, 30 give the order 1, 2, 0. The stable sort is what
    // keeps the two equal files in their order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return size[a] > size[b]; });
    return order;
}

// Runs per_file over the files on at most `jobs` threads; each file's rows stay in file order,
// whatever the thread that made them, so that the output never depends on the number of jobs.
// Each thread takes the next file as it finishes one, and a file's own loops run on its thread
// (the files fill the threads already); a single file spreads its own.
std::vector<std::vector<Row>> run_files(const Command& c, const Options& o, int jobs,
                                        std::ostream& err) {
    const size_t n = o.files.size();
    // Sized before the threads start: each call writes only its own element and the vector never
    // grows, so the results need no lock.
    std::vector<std::vector<Row>> per(n);
    // Empty with one file or one job, where the order brings no gain; one() then uses k itself as
    // the file's position.
    const std::vector<size_t> order =
        n > 1 && jobs > 1 ? largest_first(o.files) : std::vector<size_t>();
    std::atomic<size_t> done{0};
    std::mutex progress_mutex;
    // The counter is drawn only if standard error is a terminal and err is really std::cerr. A log
    // file or a string stream passed by a caller gets no carriage returns.
    const bool tty = isatty(fileno(stderr)) && &err == &std::cerr;
    auto one = [&](size_t k) {
        // k is the turn in which a file is taken, i its place on the command line. Results must be
        // stored under i, or they would come out in order of size.
        const size_t i = order.empty() ? k : order[k];
        // Caught inside the loop body, so a failing file becomes its own error row and the others
        // go on.
        try {
            per[i] = c.per_file(o.files[i], o);
        } catch (const std::exception& e) {
            per[i] = {error_row(o.files[i], e.what())};
        }
        // fetch_add returns the count before the addition, hence the + 1: the first file to finish
        // reports 1 and the last n.
        const size_t finished = done.fetch_add(1) + 1;
        if (tty) {
            std::lock_guard<std::mutex> lock(progress_mutex);
            err << fmt::format("\r{}/{} arquivos", finished, n) << std::flush;
        }
    };
    if (n == 1)
        one(0);
    else
        numeric::parallel_for(n, one);
    // Moves off the line that the carriage returns kept rewriting, so later messages start on a
    // fresh one.
    if (tty && n > 0) err << "\n";
    return per;
}

// The multi-file average and the batch take all files at once; tl-average --intra takes them one
// by one like the other commands.
bool takes_all_files(const Command& c, const Options& o) {
    // batch and merge have no per_file and give true. tl-average has both functions: it gives
    // false with --intra and true without it.
    return c.all_files && !(c.per_file && o.flag("intra"));
}

// Only the exact status "erro" counts. "não físico", "sem ajuste" and "não convergiu" pass, and so
// does a row with no status.
bool failed(const Row& r) {
    const Value* s = r.get("status");
    return s && *s == Value(std::string("erro"));
}

// The window's figure of each file that succeeded (of all files at once for the commands that
// take them together), drawn one after the other on this thread, which owns the widgets.
void draw_figures(const Command& c, const Options& o, std::vector<std::vector<Row>>& per) {
    // This exception is not tied to one file: execute catches it and returns 2 before any row is
    // written.
    if (!window()) throw Error("--figure precisa da interface gráfica.");
    const std::unique_ptr<Figures> figures = window()->figures();
    // Dereferenced without a test, so the function may be called only when --figure was given, as
    // execute does.
    const std::string pattern = *o.value("figure");
    auto one = [&](const std::vector<std::string>& files, std::vector<Row>& rows) {
        // A failed fit has nothing to draw and keeps its own message instead of gaining one about
        // the figure.
        if (rows.empty() || failed(rows.front())) return;
        const std::string out = figure_path(pattern, files.front());
        try {
            figures->draw(c.name, files, o, out);
            // Each row of the file gets the path. If drawing throws, the rows are marked "erro"
            // with the message, so a fit that worked still counts as a failure when its figure
            // could not be made.
            for (Row& r : rows) r.set("figura", out);
        } catch (const std::exception& e) {
            for (Row& r : rows) r.set("status", std::string("erro")).set("mensagem", e.what());
        }
    };
    // Commands that take all files leave a single group of rows, per.front(); otherwise per[i]
    // belongs to o.files[i].
    if (takes_all_files(c, o))
        one(o.files, per.front());
    else
        for (size_t i = 0; i < per.size(); ++i) one({o.files[i]}, per[i]);
}

// The run of a command line that parsed.
int execute(const Command& c, const Options& o, int jobs, std::ostream& out, std::ostream& err) {
    // One group of rows per file, or a single group for a command that takes all files together.
    std::vector<std::vector<Row>> per;
    if (takes_all_files(c, o)) {
        try {
            per = {c.all_files(o.files, o)};
        } catch (const std::exception& e) {
            per = {{error_row(fmt::format("{}", fmt::join(o.files, ";")), e.what())}};
        }
    } else {
        per = run_files(c, o, jobs, err);
    }
    // Figures come before the rows are collected because they add the "figura" cell and can change
    // a status, which the failure count and the output below must see.
    if (o.value("figure")) {
        try {
            draw_figures(c, o, per);
        } catch (const std::exception& e) {
            err << "vornelux-cli " << c.name << ": " << e.what() << "\n";
            return 2;
        }
    }
    // Merged parts carry the failures of earlier runs: they were said there, and the merge itself
    // succeeded.
    const bool merging = std::string(c.name) == "merge";
    std::vector<Row> rows;
    bool any_failed = false;
    for (auto& file_rows : per)
        for (Row& r : file_rows) {
            any_failed = any_failed || (!merging && failed(r));
            rows.push_back(std::move(r));
        }

    // Each failure also on the error stream, so that a run into a file still says it.
    if (!merging)
        for (const Row& r : rows) {
            const auto* status = r.get("status");
            const auto* message = r.get("mensagem");
            const auto* name = r.get("arquivo");
            // Only failures that carry a message are printed; the exit code has already been
            // settled from the status alone.
            if (!status || !failed(r) || !message) continue;
            err << "vornelux-cli " << c.name << ": "
                << (name ? text_of(*name) + ": " : std::string()) << text_of(*message) << "\n";
        }

    // Declared outside the if, because dest may point to it until the final write. It is opened
    // after all the work is done, so a run that stops earlier leaves an existing output file
    // untouched, and merge has read its parts before the output is truncated.
    std::ofstream file;
    std::ostream* dest = &out;
    if (auto path = o.value("output")) {
        file.open(*path, std::ios::binary | std::ios::trunc);
        if (!file) {
            err << "vornelux-cli: não foi possível escrever " << *path << "\n";
            return 2;
        }
        dest = &file;
    }
    // All rows in one write.
    const std::string text = o.flag("json") ? json_lines_text(rows) : csv_text(rows);
    dest->write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushed before the test, since a stream may hold the text in its buffer and a full disk
    // shows up only when it is written out.
    dest->flush();
    if (!*dest) {
        err << "vornelux-cli: erro ao escrever os resultados\n";
        return 2;
    }
    // 0 means that no row failed, 1 that the results were written but some row has status "erro".
    // 2 is kept for runs that could not start or could not deliver their output.
    return any_failed ? 1 : 0;
}

}  // namespace

// The command must be the first argument; options are recognised only after it. Calling with no
// arguments counts as a mistake: usage on the error stream and code 2, against the output stream
// and 0 for --help.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        print_usage(args.empty() ? err : out);
        return args.empty() ? 2 : 0;
    }
    const Command* c = find_command(args[0]);
    if (!c) {
        err << "vornelux-cli: comando desconhecido: " << args[0] << "\n";
        print_usage(err);
        return 2;
    }
    Options o;
    int jobs = 1;
    // Anything thrown while the command line is checked ends with code 2 before a single file is
    // analysed.
    try {
        o = parse(std::vector<std::string>(args.begin() + 1, args.end()), c->spec);
        // Set after the assignment above, which replaces the whole Options object and would
        // discard it.
        o.command = c->name;
        // Answered before the files are checked, so "fit --help" works without naming one.
        if (o.flag("help")) {
            print_help(*c, out);
            return 0;
        }
        if (o.command == "run") {
            if (o.files.empty()) throw Error("Indique o projeto e os arquivos.");
            // The first file argument is the project: "run p.vnx a.csv b.csv" leaves a.csv and
            // b.csv in files. It must be removed before the test below, so that a project named
            // alone is reported as having no files.
            o.values["project"] = o.files.front();
            o.files.erase(o.files.begin());
            if (!window()) throw Error("Ler um projeto precisa da interface gráfica.");
            window()->apply_project_settings(o.values["project"], o);
        }
        if (o.files.empty()) throw Error("Nenhum arquivo indicado.");
        jobs = o.integer("jobs").value_or(numeric::hardware_threads());
        if (jobs < 1) throw Error("--jobs deve ser ao menos 1.");
        // Without {stem} every file would draw to the same path and each figure would replace the
        // one before. Commands that take all files together make a single figure and are exempt.
        if (o.value("figure") && o.files.size() > 1 && !takes_all_files(*c, o) &&
            o.value("figure")->find("{stem}") == std::string::npos)
            throw Error("Com vários arquivos, --figure precisa de {stem} no nome.");
    } catch (const std::exception& e) {
        err << "vornelux-cli " << c->name << ": " << e.what() << "\n";
        return 2;
    }
    // --jobs N is N threads in all, whatever runs on them (one: every loop on this one).
    int code = 0;
    // The lambda returns nothing, so the exit code leaves through the captured variable.
    numeric::with_threads(jobs, [&] { code = execute(*c, o, jobs, out, err); });
    return code;
}

}  // namespace vx::cli
