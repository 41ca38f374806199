// Writes the game's own icon, as the window paints it, into PNG files for the
// desktop's icon theme: <folder>/<size>x<size>/apps/sundertalk.png.
//
//   im-icons FOLDER
#include <cstdio>

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include "Pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QIcon icon = im::ApplicationIcon();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const QSize& size : icon.availableSizes()) {
        const QString folder = QStringLiteral("%1x%2/apps").arg(size.width()).arg(size.height());
        const QString path = out.filePath(folder + QStringLiteral("/sundertalk.png"));
        if (!out.mkpath(folder) || !icon.pixmap(size).save(path, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
            return 1;
        }
    }
    return 0;
}
