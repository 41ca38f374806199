// The program's pictures and icon, painted once per run from the catalogue in
// PictureCatalogue.cpp.
#ifndef IM_PICTURES_H
#define IM_PICTURES_H

#include <QIcon>
#include <QPixmap>
#include <QStringList>

namespace im {

// The picture with that number (Resources.h); a null pixmap for any other.
QPixmap Picture(int pictureId);
// A story page's picture with its tagline and paragraphs replaced (the
// endings' text follows the conversation); null for other pictures.
QPixmap StoryPicture(int pictureId, const QString& tagline, const QStringList& paragraphs);
QIcon ApplicationIcon();

}  // namespace im

#endif
