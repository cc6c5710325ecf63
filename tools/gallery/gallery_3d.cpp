// Renders one gallery page per formula routine of the plot engine (curves, polar, parametric,
// image map, contours, filled contours, both surface looks, arrow field, stream lines) as PNG,
// drawn the same way by bench/peers/gallery_3d.py with the usual Python plotting stack.
// Usage: vx_gallery_3d OUTPUT_DIR
#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "figure/axes3d.h"
#include "figure/figure.h"
#include "figure/polar_axes.h"
#include "plot/plot_engine.h"

using namespace vx;
using fig::Axes3D;
using fig::PolarAxes;

// Draws a fixed set of plot pages through one shared PlotEngine and writes each as a PNG into the
// directory given as the first argument. A table pairs a file name with a callback that adds axes
// to a fresh figure, calls one engine routine and sets the title. The loop at the end runs the
// callbacks in table order and saves each figure before starting the next. The exit code is 2
// without a directory, 1 at the first page that cannot be saved, and 0 otherwise.
int main(int argc, char** argv) {
    // Qt picks its platform plugin while QGuiApplication is constructed, so this has to come
    // first; offscreen lets the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object exists because Qt removes the options it recognises
    // from argc and argv, leaving the directory at index 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: vx_gallery_3d OUTPUT_DIR\n");
        return 2;
    }
    QDir().mkpath(argv[1]);
    PlotEngine e;
    const double PI = std::numbers::pi;
    // The first \n is a real line break between two entries, while the doubled backslash hands the
    // parser a literal backslash and n inside the BOX text.
    auto note = e.parser.parse_parameters("a = 2\nBOX=a = 2\\nnota de teste");
    ParameterSet none;
    struct Page {
        const char* name;
        std::function<void(fig::Figure&)> draw;
    };
    // The callbacks capture by reference, so the engine, both parameter sets and PI must outlive
    // this table.
    const std::vector<Page> pages = {
        {"p01_curves",
         [&](fig::Figure& f) {
             auto ax = f.add_subplot();
             // The second formula takes a from the parsed parameters, so with a = 2 it swings
             // between -2 and 2.
             e.plot_multiple_2d(*ax, {"sin(x)", "a*cos(x)", "0.5"}, -6, 6, 400, note);
             ax->legend();
             ax->set_title("plot_multiple_2d");
         }},
        {"p02_polar",
         [&](fig::Figure& f) {
             auto ax = f.add_subplot_as<PolarAxes>(1, 1, 1);
             e.plot_polar(*ax, {"1 + cos(x)", "abs(sin(3*x))"}, 0, 2 * PI, 400, note);
             ax->legend();
             ax->set_title("plot_polar");
         }},
        {"p03_parametric",
         [&](fig::Figure& f) {
             auto ax = f.add_subplot();
             // Both coordinates complete whole cycles over 0 to 2*PI, so the curve closes where it
             // began, at (0, 1).
             e.plot_parametric(*ax, "sin(3*x)", "cos(2*x)", 0, 2 * PI, 400, none);
             ax->set_title("plot_parametric");
         }},
        {"p04_map",
         [&](fig::Figure& f) {
             auto ax = f.add_subplot();
             e.plot_map_2d(*ax, "sin(x)*cos(y) + y/10", -10, 10, -10, 10, 100, note, "viridis");
             ax->set_title("plot_map_2d");
         }},
        {"p05_contour",
         [&](fig::Figure& f) {
             auto ax = f.add_subplot();
             e.plot_contour(*ax, "sin(x)*cos(y)", -5, 5, -5, 5, 200, none, "viridis");
             ax->set_title("plot_contour");
         }},
        {"p06_contourf",
         [&](fig::Figure& f) {
             auto ax = f.add_subplot();
             e.plot_contourf(*ax, "sin(x)*cos(y)", -5, 5, -5, 5, 200, none, "inferno");
             ax->set_title("plot_contourf");
         }},
        {"p07_surface_cube",
         [&](fig::Figure& f) {
             auto ax = f.add_subplot_as<Axes3D>(1, 1, 1);
             e.plot_surface_3d_advanced(*ax, "sin(sqrt(x**2+y**2))", -5, 5, -5, 5, 100, note,
                                        "viridis", 0.9, 0.85, "Cubo Completo");
             ax->set_title("Cubo Completo");
         }},
        {"p08_surface_wigner",
         [&](fig::Figure& f) {
             auto ax = f.add_subplot_as<Axes3D>(1, 1, 1);
             e.plot_surface_3d_advanced(*ax, "exp(-(x**2+y**2)/4)*cos(x)", -5, 5, -5, 5, 200, note,
                                        "coolwarm", 0.9, 0.85, "Estética Wigner");
             PlotEngine::rotate_3d(*ax, 25, -50);
             ax->set_title("Estética Wigner");
         }},
        {"p11_wigner_from_above",
         [&](fig::Figure& f) {
             auto ax = f.add_subplot_as<Axes3D>(1, 1, 1);
             e.plot_surface_3d_advanced(*ax, "exp(-(x**2+y**2)/4)*cos(x)", -5, 5, -5, 5, 200, none,
                                        "coolwarm", 0.9, 0.85, "Estética Wigner");
             // Same formula and colours as p08, seen from elevation 70 and azimuth 30 instead of
             // 25 and -50.
             PlotEngine::rotate_3d(*ax, 70, 30);
             ax->set_title("Estética Wigner, elev 70, azim 30");
         }},
        {"p09_vector_field",
         [&](fig::Figure& f) {
             auto ax = f.add_subplot();
             e.plot_vector_field(*ax, "y", "-x", -3, 3, -3, 3, 20, none);
             ax->set_title("plot_vector_field");
         }},
        {"p10_streamplot",
         [&](fig::Figure& f) {
             auto ax = f.add_subplot();
             // The -0.3*y term damps the rotation of p09, so the stream lines spiral in towards
             // the origin instead of closing into circles.
             e.plot_streamplot(*ax, "y", "-x - 0.3*y", -3, 3, -3, 3, 40, none);
             ax->set_title("plot_streamplot");
         }},
    };
    for (const auto& p : pages) {
        fig::Figure f(6.4, 4.8, 100);
        p.draw(f);
        QString path = QDir(argv[1]).filePath(QString(p.name) + ".png");
        // The first failed save ends the run, leaving pages already written in place.
        if (!f.save_png(path, 100, false)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
