#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("VORNELUX v5.6");
    window.resize(1400, 850);
    window.show();
    return app.exec();
}
