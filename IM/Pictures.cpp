/*
 * Paints pages, a background gradient and the icon with QPainter instead of loading image files.
 * Picture() looks in Qt's pixmap cache first and on a miss paints the catalogue entry with that
 * number; StoryPicture() paints a story entry with other words and leaves the cache alone. Both go
 * through PaintPage(), which lays down the backdrop and then hands over to the painter for the
 * entry's layout. Positions are fixed pixels on a 480 by 320 page, so text areas, the button band
 * and the controls placed on top have to be kept in step by hand.
 */
#include "Pictures.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QRadialGradient>

#include "DialogUnits.h"
#include "PictureArt.h"
#include "Resources.h"
#include "SetupLayout.h"

namespace im {

namespace {

constexpr int kMargin = 36;
constexpr int kBandTop = 268;  // the button row starts at 280
// Ten pixels above the band, so that fitted paragraphs do not touch its top rule.
constexpr int kTextBottom = 258;

QColor WithAlpha(QRgb rgb, int alpha) {
    // fromRgb() ignores the alpha byte of the catalogue colour and gives an opaque one, so the
    // transparency comes from the argument alone.
    QColor colour = QColor::fromRgb(rgb);
    colour.setAlpha(alpha);
    return colour;
}

QFont PixelFont(const char* family, int pixels, int weight = QFont::Normal, bool italic = false) {
    QFont font(QString::fromLatin1(family));
    // Sizes are in pixels, not points, so the text keeps its proportion to the fixed page whatever
    // the screen's resolution.
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(italic);
    // The hint steers Qt's choice of a substitute when the family is not installed: "DejaVu Serif"
    // falls back to a serif face, "DejaVu Sans" to one without.
    font.setStyleHint(QString::fromLatin1(family).contains(QLatin1String("Serif")) ? QFont::Serif : QFont::SansSerif);
    return font;
}

void PaintBackdrop(QPainter& p, const Theme& theme) {
    QLinearGradient sky(0, 0, 0, kPageHeight);
    sky.setColorAt(0, QColor::fromRgb(theme.top));
    sky.setColorAt(1, QColor::fromRgb(theme.bottom));
    p.fillRect(0, 0, kPageWidth, kPageHeight, sky);

    // Two soft glows keep the flat gradient from looking empty.
    const struct { int x, y, radius, alpha; } glows[] = {{410, 40, 190, 70}, {40, 300, 220, 45}};
    for (const auto& glow : glows) {
        QRadialGradient light(glow.x, glow.y, glow.radius);
        light.setColorAt(0, WithAlpha(theme.accent, glow.alpha));
        // The outer stop is the same accent at alpha 0, so the glow fades out without shifting in
        // hue. Beyond the radius the gradient repeats this last stop, which is why filling the
        // whole page leaves the rest of it unchanged.
        light.setColorAt(1, WithAlpha(theme.accent, 0));
        p.fillRect(0, 0, kPageWidth, kPageHeight, light);
    }

    // The band is a thin veil of the ink colour, so it lightens a dark page such as kNight and
    // darkens a light one such as kPaper.
    p.fillRect(0, kBandTop, kPageWidth, kPageHeight - kBandTop, WithAlpha(theme.ink, 24));
    p.fillRect(0, kBandTop, kPageWidth, 1, WithAlpha(theme.accent, 140));
}

// Returns the y at which the body may start. QRect::bottom() is the last row inside, here 22 + 40
// - 1 = 61, so y begins at 65. With a tagline it moves to 89, the rule is drawn at 93 and the
// result is 105; without one the rule is at 69 and the result is 81.
int PaintHeading(QPainter& p, const PageArt& art) {
    p.setPen(QColor::fromRgb(art.theme.ink));
    p.setFont(PixelFont("DejaVu Serif", 30, QFont::Bold));
    const QRect title(kMargin, 22, kPageWidth - 2 * kMargin, 40);
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(art.title));
    int y = title.bottom() + 4;
    if (art.tagline[0]) {
        p.setPen(QColor::fromRgb(art.theme.accent));
        p.setFont(PixelFont("DejaVu Serif", 15, QFont::Normal, true));
        p.drawText(QRect(kMargin, y, kPageWidth - 2 * kMargin, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(art.tagline));
        y += 24;
    }
    p.fillRect(kMargin, y + 4, 84, 2, QColor::fromRgb(art.theme.accent));
    return y + 16;
}

// Paragraphs at the largest size from 14 pixels down that fits above the band.
void PaintParagraphs(QPainter& p, const PageArt& art, int top) {
    const int width = kPageWidth - 2 * kMargin;
    constexpr int kGap = 8;
    QFont font;
    // If no size fits, the loop ends with the 10 pixel font still set, and the text is drawn at
    // that size.
    for (int pixels = 14; pixels >= 10; --pixels) {
        font = PixelFont("DejaVu Sans", pixels);
        const QFontMetrics metrics(font);
        int height = 0;
        for (const char* text : art.paragraphs)
            height +=
                metrics.boundingRect(0, 0, width, 1000, Qt::TextWordWrap, QString::fromUtf8(text)).height() + kGap;
        // The gap after the last paragraph takes no room, so it is taken off again. With top at
        // 105 and paragraphs 60 and 70 high, height is 146 and the text ends at 105 + 146 - 8 =
        // 243, which fits above 258.
        if (top + height - kGap <= kTextBottom) break;
    }
    p.setFont(font);
    p.setPen(QColor::fromRgb(art.theme.ink));
    const QFontMetrics metrics(font);
    int y = top;
    for (const char* text : art.paragraphs) {
        const QString paragraph = QString::fromUtf8(text);
        // Must measure with the same width and wrap flag as the fitting loop, or the drawn height
        // would differ from the one that was checked.
        const QRect box = metrics.boundingRect(0, 0, width, 1000, Qt::TextWordWrap, paragraph);
        p.drawText(QRect(kMargin, y, width, box.height()), Qt::TextWordWrap, paragraph);
        y += box.height() + kGap;
    }
}

void PaintBubble(QPainter& p, const Theme& theme, const Bubble& bubble, int y) {
    const QFont font = PixelFont("DejaVu Sans", 15);
    const QFontMetrics metrics(font);
    const QString text = QString::fromUtf8(bubble.text);
    const int width = metrics.horizontalAdvance(text) + 28;
    const int height = metrics.height() + 16;
    // The player's bubbles end 70 pixels from the right edge and the partner's start 70 from the
    // left. A text 200 wide makes a bubble of 228, so the player's has x = 480 - 70 - 228 = 182
    // and its right side at 410.
    const int x = bubble.mine ? kPageWidth - 70 - width : 70;
    const QRectF body(x, y, width, height);

    QPainterPath path;
    path.addRoundedRect(body, 14, 14);
    QPainterPath tail;
    const qreal tipX = bubble.mine ? body.right() + 10 : body.left() - 10;
    const qreal baseX = bubble.mine ? body.right() - 18 : body.left() + 18;
    tail.moveTo(baseX, body.bottom() - 14);
    tail.lineTo(tipX, body.bottom() + 2);
    tail.lineTo(baseX + (bubble.mine ? -14 : 14), body.bottom() - 2);
    tail.closeSubpath();
    // Merged into one outline, so the overlap of tail and body is neither left as a hole by the
    // fill rule nor shaded twice by the translucent shadow.
    path = path.united(tail);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawPath(path.translated(0, 3));
    p.setBrush(bubble.mine ? QColor::fromRgb(theme.accent) : QColor(250, 251, 253));
    p.drawPath(path);
    p.setPen(bubble.mine ? QColor(255, 255, 255) : QColor(31, 45, 61));
    p.setFont(font);
    p.drawText(body, Qt::AlignCenter, text);
}

void PaintTitlePage(QPainter& p, const PageArt& art) {
    p.setPen(QColor::fromRgb(art.theme.ink));
    p.setFont(PixelFont("DejaVu Serif", 54, QFont::Bold));
    p.drawText(QRect(0, 34, kPageWidth, 72), Qt::AlignCenter, QString::fromUtf8(art.title));
    p.setPen(WithAlpha(art.theme.ink, 210));
    p.setFont(PixelFont("DejaVu Serif", 17, QFont::Normal, true));
    p.drawText(QRect(0, 108, kPageWidth, 26), Qt::AlignCenter, QString::fromUtf8(art.tagline));
    int y = 158;
    for (const Bubble& bubble : art.bubbles) {
        PaintBubble(p, art.theme, bubble, y);
        y += 50;
    }
    // Between the two buttons of the bottom row.
    p.setPen(WithAlpha(art.theme.ink, 170));
    p.setFont(PixelFont("DejaVu Sans", 12));
    // Centred on the page: (480 - 164) / 2 = 158.
    p.drawText(QRect(158, 280, 164, 30), Qt::AlignCenter, QStringLiteral("a conversation game"));
}

void PaintSentencePage(QPainter& p, const PageArt& art) {
    PaintHeading(p, art);
    const QRect card = DialogRect(6, 50, 308, 64);
    p.setPen(WithAlpha(art.theme.accent, 90));
    p.setBrush(QColor(255, 255, 255, 215));
    // Moving the edges in by half a pixel puts the one-pixel outline on pixel centres, which keeps
    // it sharp under antialiasing.
    p.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    p.setPen(QColor::fromRgb(art.theme.ink));
    p.setFont(PixelFont("DejaVu Sans", 14));
    for (const setup::Words& words : setup::kSentenceFrame) {
        const Qt::Alignment align = words.align == setup::Align::Left    ? Qt::AlignLeft
                                    : words.align == setup::Align::Right ? Qt::AlignRight
                                                                         : Qt::AlignHCenter;
        const setup::Spot& s = words.spot;
        // Uses the same unit conversion as the controls in Settings.cpp. "My name is" ends at unit
        // 10 + 76 = 86 and is right-aligned, so it stays two units short of the name box at 88.
        p.drawText(DialogRect(s.left, s.top, s.width, s.height), align | Qt::AlignVCenter,
                   QString::fromUtf8(words.text));
    }
    p.setPen(WithAlpha(art.theme.ink, 170));
    p.setFont(PixelFont("DejaVu Sans", 13, QFont::Normal, true));
    p.drawText(QRect(kMargin, 222, kPageWidth - 2 * kMargin, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(setup::kHint));
}

QImage PaintPage(const PageArt& art) {
    QImage image(kPageWidth, kPageHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Has to come first: a new QImage holds undefined pixels, and the backdrop is what covers the
    // whole page.
    PaintBackdrop(p, art.theme);
    switch (art.layout) {
        case Layout::Title:
            PaintTitlePage(p, art);
            break;
        case Layout::Story:
            // The heading is painted while the argument is evaluated, and its result tells the
            // paragraphs where to start.
            PaintParagraphs(p, art, PaintHeading(p, art));
            break;
        case Layout::Sentence:
            PaintSentencePage(p, art);
            break;
    }
    return image;
}

// The chat and debug windows' background: stretched, so only its rows matter.
QImage PaintGradient() {
    QImage image(48, 48, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient fade(0, 0, 0, 48);
    fade.setColorAt(0, QColor(176, 208, 240));
    fade.setColorAt(1, QColor(255, 255, 255));
    p.fillRect(image.rect(), fade);
    return image;
}

QImage PaintIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Clears the undefined memory, and leaves the corners outside the rounded tile see-through.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QLinearGradient tile(0, 0, 0, s);
    tile.setColorAt(0, QColor(88, 160, 235));
    tile.setColorAt(1, QColor(40, 98, 176));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.22, s * 0.22);

    QPainterPath bubble;
    const QRectF body(s * 0.16, s * 0.2, s * 0.68, s * 0.46);
    bubble.addRoundedRect(body, s * 0.16, s * 0.16);
    QPainterPath tail;
    tail.moveTo(s * 0.3, body.bottom() - s * 0.04);
    tail.lineTo(s * 0.24, s * 0.84);
    tail.lineTo(s * 0.48, body.bottom() - s * 0.02);
    tail.closeSubpath();
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(bubble.united(tail));

    p.setBrush(QColor(40, 98, 176));
    const qreal dot = s * 0.1;
    // Left edges fall at 0.27, 0.45 and 0.63 of the size and the last dot ends at 0.73, so the row
    // is centred on 0.5, like the bubble.
    for (int i = 0; i < 3; ++i) p.drawEllipse(QRectF(s * 0.27 + i * s * 0.18, body.center().y() - dot / 2, dot, dot));
    return image;
}

}  // namespace

QPixmap Picture(int pictureId) {
    const QString key = QStringLiteral("im-picture-%1").arg(pictureId);
    QPixmap pixmap;
    // Qt may drop cached pixmaps when the cache is full; a later call then simply paints the
    // picture again.
    if (QPixmapCache::find(key, &pixmap)) return pixmap;
    if (pictureId == kGradientPicture) {
        pixmap = QPixmap::fromImage(PaintGradient());
    } else {
        for (const PageArt& art : PageCatalogue())
            if (art.pictureId == pictureId) pixmap = QPixmap::fromImage(PaintPage(art));
    }
    // An unknown number leaves the pixmap null; it is not stored, and the caller gets the null
    // pixmap.
    if (!pixmap.isNull()) QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap StoryPicture(int pictureId, const QString& tagline, const QStringList& paragraphs) {
    for (const PageArt& art : PageCatalogue()) {
        if (art.pictureId != pictureId || art.layout != Layout::Story) continue;
        // The painter reads UTF-8 text; the copies live until it is done.
        const QByteArray taglineText = tagline.toUtf8();
        std::vector<QByteArray> texts;
        for (const QString& paragraph : paragraphs) texts.push_back(paragraph.toUtf8());
        // Works on a copy because the catalogue is shared and constant. The page only borrows the
        // text pointers, so it must not outlive taglineText and texts; the painted image keeps
        // none of them.
        PageArt page = art;
        page.tagline = taglineText.constData();
        page.paragraphs.clear();
        for (const QByteArray& text : texts) page.paragraphs.push_back(text.constData());
        return QPixmap::fromImage(PaintPage(page));
    }
    return QPixmap();
}

QIcon ApplicationIcon() {
    QIcon icon;
    // Each size is painted afresh from proportions, so small icons are not blurred by scaling down
    // a large one.
    for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(QPixmap::fromImage(PaintIcon(size)));
    return icon;
}

}  // namespace im
