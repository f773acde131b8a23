#pragma once
// Image lists: pictures of one size, used by index (tree state images, glyphs).
#include <string>
#include <vector>

#include <QIcon>
#include <QPixmap>

#include "vcl/Classes.h"

namespace vcl {

class TImageList : public TComponent {
 public:
  TImageList(TComponent* owner, std::string name, int width = 16, int height = 16);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return static_cast<int>(images_.size()); }
  // Scaled to the list's size when it has another; the index of the new picture.
  int Add(const QPixmap& image);
  // A null picture for an index out of range.
  QPixmap Image(int index) const;
  QIcon Icon(int index) const;

 private:
  int width_;
  int height_;
  std::vector<QPixmap> images_;
};

}  // namespace vcl
