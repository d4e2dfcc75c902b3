// Renders an SVG picture into square PNG files, one per size, for the icon theme:
//   tallivo_svgtopng <picture.svg> <output folder> <size>...
// writes <output folder>/<size>x<size>/tallivo.png.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Exit code 2 for bad arguments, 1 when the picture cannot be read or a file cannot be written.
// Sizes after a failing one are not rendered.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        fprintf(stderr, "usage: %s <picture.svg> <output folder> <size>...\n", argv[0]);
        return 2;
    }
    QSvgRenderer renderer(args[1]);
    if (!renderer.isValid()) {
        fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    // Takes the input's name without its last suffix, so "tallivo.svg" gives "tallivo.png" in
    // every size folder.
    const QString name = QFileInfo(args[1]).completeBaseName() + QStringLiteral(".png");
    for (int i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        // Accepts whole numbers from 1 to 4096. "0", "48px" or "5000" stop the run.
        if (!ok || size < 1 || size > 4096) {
            fprintf(stderr, "not a size: %s\n", qPrintable(args[i]));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // Parts the picture does not cover stay fully transparent.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(0, 0, size, size));
        }
        // For size 48 and folder "out" this gives "out/48x48"; mkpath creates any missing levels.
        const QString folder = QStringLiteral("%1/%2x%2").arg(args[2]).arg(size);
        if (!QDir().mkpath(folder) || !image.save(folder + QLatin1Char('/') + name, "PNG")) {
            fprintf(stderr, "cannot write %s\n", qPrintable(folder + QLatin1Char('/') + name));
            return 1;
        }
    }
    return 0;
}
