// The program's pictures and icon, painted once per run from the catalogue in
// PictureCatalogue.cpp.
#ifndef IM_PICTURES_H
#define IM_PICTURES_H

#include <QIcon>
#include <QPixmap>

namespace im {

// The picture with that number (Resources.h); a null pixmap for any other.
QPixmap Picture(int pictureId);
QIcon ApplicationIcon();

}  // namespace im

#endif
