/*
 * Fixture tests share one application, created on first use and kept for the whole process, while
 * each test gets its own figure.
 */
#pragma once
// Qt's offscreen platform for figure tests (fonts need a GUI application) and small helpers.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cmath>
#include <memory>
#include <vector>

#include "figure/figure.h"

namespace vx::test {

inline QGuiApplication& gui_app() {
    // Qt keeps references to argc and argv, so they must outlive the application.
    static int argc = 1;
    static char name[] = "vx_figure_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* a = [] {
        // Must precede construction, which picks the platform.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *a;
}

class FigureTest : public ::testing::Test {
  protected:
    void SetUp() override { gui_app(); }
    std::shared_ptr<fig::Figure> fig = std::make_shared<fig::Figure>();
};

inline std::vector<double> linspace(double a, double b, int n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    // Multiplying before dividing: (0, 10, 5) gives 2.5 at i = 1; n = 1 yields just a, avoiding
    // division by zero.
    for (int i = 0; i < n; ++i) v[std::size_t(i)] = n > 1 ? a + (b - a) * i / (n - 1) : a;
    return v;
}

}  // namespace vx::test
