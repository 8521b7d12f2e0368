// The reference for the start-up benchmark (bench/startup_bench.py): a bare Qt WebEngine program,
// one QWebEngineView in an 800 x 600 window loading the address given as its only argument, with
// Qt WebEngine's defaults throughout.
#include <cstdio>

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // what Qt WebEngine asks of a program
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(800, 600);
    view.load(QUrl::fromUserInput(QString::fromLocal8Bit(argv[1])));
    view.show();
    return app.exec();
}
