#pragma once
// A workspace on Qt's offscreen platform with scripted dialogs, and small data files written for
// one test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/array.h"
#include "figure/figure.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/menu_ui.h"
#include "ui/plot_ui.h"
#include "ui/scripted_dialogs.h"
#include "ui/sidebar_ui.h"

namespace vx::test {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "vx_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

// A control of a dialog or widget by its object name; asking for one it lacks fails the test at
// once.
template <class W>
W* child(QObject* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    if (!w) throw std::logic_error(std::string("no control named ") + name);
    return w;
}

class Workspace : public ::testing::Test {
  protected:
    void SetUp() override {
        app();
        dialogs = std::make_shared<ScriptedDialogs>();
        window = std::make_unique<MainMenu>(dialogs);
        window->show();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        window.reset();
        QApplication::processEvents();  // deletes workspaces replaced meanwhile
    }

    SidebarUI& s() { return *window->sidebar(); }
    // A control of the panel by its key (the name the project file stores it under); asking
    // for a control the panel lacks fails the test at once.
    template <class W>
    W* ctl(const char* key) {
        W* w = s().control<W>(QString::fromLatin1(key));
        if (!w) throw std::logic_error(std::string("the panel has no control ") + key);
        return w;
    }
    PlotUI& plot() { return *window->current_frame(); }
    fig::Figure& figure() { return *plot().figure(); }

    // Writes a text file into the test's directory and returns its path.
    QString write(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    // Writes rows "x y" with 12 significant digits.
    QString write_xy(const QString& name, const Array& x, const Array& y) {
        QByteArray text;
        for (Eigen::Index i = 0; i < x.size(); ++i)
            text +=
                QByteArray::number(x[i], 'g', 12) + " " + QByteArray::number(y[i], 'g', 12) + "\n";
        return write(name, text);
    }
    // Opens a data file through the Graph tab's button.
    void open(const QString& path) {
        dialogs->open_answers().push_back(path);
        ctl<QPushButton>("load_data_btn")->click();
    }
    // Rows "x y" of a function over [a, b].
    template <class F>
    QString write_curve(const QString& name, int n, double a, double b, F f) {
        QByteArray text;
        for (int i = 0; i < n; ++i) {
            const double x = a + (b - a) * i / (n - 1);
            text += QByteArray::number(x, 'g', 17) + " " + QByteArray::number(f(x), 'g', 17) + "\n";
        }
        return write(name, text);
    }
    // Draws everything the event loop still holds and paints the canvas now.
    void settle() {
        QApplication::processEvents();
        plot().canvas()->draw();
    }
    // Plots the straight line y = x over [0, 10] (11 samples) and settles.
    void plot_line() {
        open(write_curve("reta.txt", 11, 0, 10, [](double x) { return x; }));
        s().plot_button()->click();
        settle();
    }
    // The messages shown so far as "title|text".
    std::vector<QString> messages() const {
        std::vector<QString> r;
        for (const auto& m : dialogs->messages()) r.push_back(m.title + "|" + m.text);
        return r;
    }

    QTemporaryDir dir;
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<MainMenu> window;
};

}  // namespace vx::test
