// Build-time tool: paints the game's pictures with the chat window's own
// painter and saves them as PNG files for the web page, with pages.json: the
// words and colours of each page, so that the page lays them out as text.
//
//   web-export-pictures FOLDER
#include <cstdio>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include "PictureArt.h"
#include "Pictures.h"
#include "Resources.h"

// Runs once from start to end: it makes the output folder, saves one PNG for each row of a fixed
// table, gathers the page texts into one JSON object, then writes that object and the icon. The
// table ties the two outputs together, since a row's name is both the PNG's file name and the
// page's key in the JSON. Exit code 2 means wrong arguments and 1 a failed step; the first failure
// ends the run and leaves the files already written in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Must come before QGuiApplication is constructed, which is when Qt picks its platform plugin;
    // offscreen lets the tool run on a build machine with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the folder already exists, so the tool can be run again over its
    // earlier output.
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
    QJsonObject pages;
    for (const im::PageArt& art : im::PageCatalogue()) {
        const char* name = nullptr;
        for (const auto& picture : pictures)
            if (picture.id == art.pictureId) name = picture.name;
        // A catalogue page whose picture has no row in the table is left out of the JSON without
        // an error.
        if (!name) continue;
        // Gives "#rrggbb" and drops any alpha: red 255, green 128, blue 0 becomes "#ff8000".
        const auto colour = [](QRgb rgb) { return QColor::fromRgb(rgb).name(); };
        QJsonArray paragraphs;
        for (const char* paragraph : art.paragraphs) paragraphs.append(QString::fromUtf8(paragraph));
        QJsonArray bubbles;
        for (const im::Bubble& bubble : art.bubbles)
            bubbles.append(QJsonObject{{"text", QString::fromUtf8(bubble.text)}, {"mine", bubble.mine}});
        // Inserting under an existing key replaces its value, so if two catalogue entries share a
        // picture the later one wins.
        pages.insert(QString::fromLatin1(name), QJsonObject{{"title", QString::fromUtf8(art.title)},
                                                            {"tagline", QString::fromUtf8(art.tagline)},
                                                            {"paragraphs", paragraphs},
                                                            {"bubbles", bubbles},
                                                            {"top", colour(art.theme.top)},
                                                            {"bottom", colour(art.theme.bottom)},
                                                            {"ink", colour(art.theme.ink)},
                                                            {"accent", colour(art.theme.accent)}});
    }
    QFile words(out.filePath(QStringLiteral("pages.json")));
    if (!words.open(QIODevice::WriteOnly) || words.write(QJsonDocument(pages).toJson(QJsonDocument::Compact)) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(words.fileName()));
        return 1;
    }
    words.close();
    const QString icon = out.filePath(QStringLiteral("icon.png"));
    // Saving a null pixmap returns false, so an icon that yields no image ends here as a write
    // error.
    if (!im::ApplicationIcon().pixmap(64, 64).save(icon, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(icon));
        return 1;
    }
    return 0;
}
