/*
 * Keeps an ordered list of pixmaps, all at one fixed width and height, and reads them back by
 * index as pixmaps or icons. An index out of range gives a null result.
 */
#include "vcl/ImgList.h"

namespace vcl {

TImageList::TImageList(TComponent* owner, std::string name, int width, int height)
    : TComponent(owner, std::move(name)), width_(width), height_(height) {}

int TImageList::Add(const QPixmap& image) {
  // An image of any other size is stretched to fit and its aspect ratio is ignored. For example, a
  // 32x16 image added to a 16x16 list is stored as 16x16.
  images_.push_back(image.size() == QSize(width_, height_)
                        ? image
                        : image.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  return Count() - 1;
}

QPixmap TImageList::Image(int index) const {
  return index >= 0 && index < Count() ? images_[static_cast<std::size_t>(index)] : QPixmap();
}

QIcon TImageList::Icon(int index) const {
  QPixmap image = Image(index);
  return image.isNull() ? QIcon() : QIcon(image);
}

}  // namespace vcl
