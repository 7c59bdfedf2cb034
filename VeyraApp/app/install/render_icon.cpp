// Renders the application's SVG icon to the PNG sizes of the hicolor theme at build time.
//
//   render_icon ICON.svg OUTPUT_FOLDER SIZE...     writes OUTPUT_FOLDER/<SIZE>x<SIZE>/<name>.png
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        std::fputs("usage: render_icon ICON.svg OUTPUT_FOLDER SIZE...\n", stderr);
        return 2;
    }
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        std::fputs("render_icon: the icon is not a valid SVG file\n", stderr);
        return 1;
    }
    const QString name = QFileInfo(arguments.at(1)).completeBaseName();
    for (qsizetype i = 3; i < arguments.size(); ++i) {
        const int size = arguments.at(i).toInt();
        const QString folder = arguments.at(2) + u'/' + QString::number(size) + u'x' + QString::number(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        if (!QDir().mkpath(folder) || !image.save(folder + u'/' + name + QStringLiteral(".png"))) {
            std::fputs("render_icon: could not write a PNG\n", stderr);
            return 1;
        }
    }
    return 0;
}
