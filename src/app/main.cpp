#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Errandor");
    QMainWindow window;
    window.setWindowTitle("Errandor");
    window.resize(610, 450);
    window.show();
    return app.exec();
}
