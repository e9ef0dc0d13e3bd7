#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel placeholder(QStringLiteral("Поисковик ключевых слов по списку сайтов"));
    placeholder.show();
    return app.exec();
}
