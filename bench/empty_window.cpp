// The yardstick of bench_startup: an empty Qt main window of a given size,
// built in the same tree with the same Qt, shown and left to its event loop.
//   usage: bench_empty_window WIDTH HEIGHT
#include <QApplication>
#include <QMainWindow>

#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int width = argc > 2 ? std::atoi(argv[1]) : 240;
    const int height = argc > 2 ? std::atoi(argv[2]) : 240;
    QMainWindow window;
    window.resize(width, height);
    window.show();
    return app.exec();
}
