// Build-time tool: paints the game's pictures with the chat window's own
// painter and saves them as PNG files for the web page.
//
//   web-export-pictures FOLDER
#include <cstdio>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include "Pictures.h"
#include "Resources.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;
    const struct {
        int id;
        const char* name;
    } pictures[] = {{im::kSplashPicture, "splash"},   {im::kStoryPicture, "story"},
                    {im::kSetupPicture, "setup"},     {im::kSuccessPicture, "success"},
                    {im::kFailurePicture, "failure"}, {im::kGradientPicture, "gradient"}};
    for (const auto& picture : pictures) {
        const QString path = out.filePath(QString::fromLatin1(picture.name) + QStringLiteral(".png"));
        if (!im::Picture(picture.id).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString icon = out.filePath(QStringLiteral("icon.png"));
    if (!im::ApplicationIcon().pixmap(64, 64).save(icon, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(icon));
        return 1;
    }
    return 0;
}
