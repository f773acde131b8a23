// The form design of the device search dialog: controls, their settings, the fixed
// device tree, the pictures of the image list, and the binding of the handlers.
#include <QPainter>
#include <QPainterPath>

#include "FloodApp/FloodApp.h"
#include "discovery/ScannerImage.h"

namespace velcor {
namespace {

// The five state pictures, 16 by 16, drawn here so that no artwork is borrowed.
enum class Picture { Emblem, BoxEmpty, BoxTicked, RadioEmpty, RadioSet };

// Paints one 16 by 16 state picture on a transparent pixmap, so the tree's background shows around
// the shape. The ticked box and the set radio are drawn as the empty ones plus a mark.
QPixmap Draw(Picture picture) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor frame(0x40, 0x40, 0x40);
  switch (picture) {
    case Picture::Emblem: {
      // The gradient centre at 6,6 lies up and left of the circle's centre at 8,8, so the light
      // spot sits off-centre.
      QRadialGradient fill(QPointF(6, 6), 9);
      fill.setColorAt(0, QColor(0x9f, 0xd0, 0xff));
      fill.setColorAt(1, QColor(0x1f, 0x5f, 0xb0));
      p.setPen(QPen(QColor(0x10, 0x30, 0x60), 1));
      p.setBrush(fill);
      p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
      p.setPen(QPen(Qt::white, 1.5));
      p.drawEllipse(QRectF(5, 5, 6, 6));
      break;
    }
    case Picture::BoxEmpty:
    case Picture::BoxTicked:
      p.setPen(QPen(frame, 1));
      p.setBrush(Qt::white);
      // With antialiasing on, the .5 offsets put the 1-pixel frame on pixel centres, so it stays
      // sharp. The box spans 2.5 to 13.5, leaving a 2-pixel margin.
      p.drawRect(QRectF(2.5, 2.5, 11, 11));
      if (picture == Picture::BoxTicked) {
        QPainterPath tick;
        tick.moveTo(4.5, 8);
        tick.lineTo(7, 10.5);
        tick.lineTo(11.5, 5);
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
      }
      break;
    case Picture::RadioEmpty:
    case Picture::RadioSet:
      p.setPen(QPen(frame, 1));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
      if (picture == Picture::RadioSet) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
      }
      break;
  }
  return pixmap;
}

// The search button's glyph: a magnifying glass.
QPixmap MagnifierGlyph() {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x20, 0x40, 0x70), 2));
  p.setBrush(QColor(0xd8, 0xec, 0xff));
  p.drawEllipse(QRectF(2, 2, 11, 11));
  p.setPen(QPen(QColor(0x60, 0x40, 0x20), 3.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(12.5, 12.5), QPointF(17.5, 17.5));
  return pixmap;
}

// Reads the control's widget font, changes only its weight and sets it back, so family and size
// stay as they were.
void SetBold(vcl::TControl* control, bool bold) {
  QFont font = control->Handle()->font();
  font.setBold(bold);
  control->Handle()->setFont(font);
}

// Follows the order in which CreateDesign adds the pictures: Emblem 0, BoxEmpty 1, BoxTicked 2.
// Reordering that list changes what this index shows.
constexpr int kTicked = 2;  // index of the ticked check box in ImageList1

// One branch of the device tree: its title node and the device leaves under it.
struct Group {
  const char* title;
  std::vector<const char*> devices;
};

}  // namespace

// ScannerImage is taken before the design is built, and every control exists once the constructor
// returns.
TFloodForm::TFloodForm(vcl::TComponent* owner) : vcl::TForm(owner, "FloodForm"), ScannerImage(scannerImage()) {
  CreateDesign();
}

void TFloodForm::CreateDesign() {
  SetCaption("  Поиск устройств");
  SetClientSize(497, 629);
  // On top like the main window, which would otherwise cover it.
  SetStayOnTop(true);
  SetPosition(vcl::TPosition::poMainFormCenter);

  // Must exist before the tree, which takes it as its state images.
  ImageList1 = new vcl::TImageList(this, "ImageList1", 16, 16);
  for (Picture picture : {Picture::Emblem, Picture::BoxEmpty, Picture::BoxTicked, Picture::RadioEmpty, Picture::RadioSet})
    ImageList1->Add(Draw(picture));

  GroupBox1 = new vcl::TGroupBox(this, "GroupBox1");
  GroupBox1->SetCaption("  Последовательные порты  ");
  GroupBox1->SetBounds(8, 8, 481, 161);
  SetBold(GroupBox1, true);
  ComPortsListBox = new vcl::TCheckListBox(GroupBox1, "ComPortsListBox");
  ComPortsListBox->SetBounds(10, 26, 461, 125);
  ComPortsListBox->SetItemHeight(16);
  SetBold(ComPortsListBox, true);

  GroupBox2 = new vcl::TGroupBox(this, "GroupBox2");
  GroupBox2->SetCaption("  Устройства  ");
  GroupBox2->SetBounds(8, 177, 481, 337);
  SetBold(GroupBox2, true);
  TreeView1 = new vcl::TTreeView(GroupBox2, "TreeView1");
  TreeView1->SetBounds(10, 26, 461, 301);
  // Set explicitly to regular weight, unlike the bold group box around it.
  SetBold(TreeView1, false);
  TreeView1->SetReadOnly(true);
  TreeView1->SetIndent(19);
  // State images show each node's state index as one of the five pictures.
  TreeView1->SetStateImages(ImageList1);

  const Group groups[] = {
      {"---  ПИН-КЛАВИАТУРЫ         ---------------------------",
       {"SZZT ZT598M", "SZZT ZT596E", "SZZT ZT588F", "SZZT ZT598L"}},
      {"---  СЧИТЫВАТЕЛИ КАРТ   ---------------------------",
       {"CONTACT READER SANKOY-3K7", "CONTACTLESS READER ViVOpay", "CONTACT READER HITACHI-H2BF",
        "CARD DISPENSER CREATOR-591/571"}},
  };
  // One root node holds both groups. Only device leaves get a state picture, the ticked box, so
  // the root and the group titles show none.
  vcl::TTreeNode* all = TreeView1->Items().AddChild(nullptr, "Все");
  for (const Group& group : groups) {
    vcl::TTreeNode* node = TreeView1->Items().AddChild(all, group.title);
    for (const char* device : group.devices) TreeView1->Items().AddChild(node, device)->SetStateIndex(kTicked);
  }

  ProgressBar1 = new vcl::TProgressBar(this, "ProgressBar1");
  ProgressBar1->SetBounds(8, 526, 481, 20);
  // 0 to 100 matches the timer's steps of 10: each tick advances by 10, and a full sweep takes ten
  // ticks, 2 seconds at the 200 ms interval.
  ProgressBar1->SetRange(0, 100);
  ProgressBar1->SetVisible(false);

  BitBtn1 = new vcl::TBitBtn(this, "BitBtn1");
  BitBtn1->SetCaption("Поиск ...");
  BitBtn1->SetGlyph(MagnifierGlyph());
  BitBtn1->SetBounds(174, 566, 150, 40);
  SetBold(BitBtn1, true);

  Timer1 = new vcl::TTimer(this, "Timer1");
  // Off until a search starts; SetSearching turns it and the bar on together.
  Timer1->SetEnabled(false);
  Timer1->SetInterval(200);

  // Bound last, once every control the handlers touch exists.
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  BitBtn1->OnClick = [this](TObject* s) { BitBtn1Click(s); };
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
  TreeView1->OnClick = [this](TObject* s) { TreeView1Click(s); };
  TreeView1->OnKeyDown = [this](TObject* s, int& key, Qt::KeyboardModifiers shift) { TreeView1KeyDown(s, key, shift); };
}

}  // namespace velcor
