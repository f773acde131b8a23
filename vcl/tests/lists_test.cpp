// Check list boxes, tree views with state images, progress bars and timers.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTreeWidget>

#include "vcl/testing/Harness.h"

namespace vcl {
namespace {

namespace t = vcl::testing;

// Shows an empty form before each test; controls created in a test are owned by that form.
class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override { t::ShowForm(form); }
  TForm form{nullptr, "ListsForm"};
};

TEST_F(ListsTest, CheckListFiresOnlyForTheUsersToggle) {
  auto* list = new TCheckListBox(&form, "Ports");
  list->SetBounds(10, 10, 150, 120);
  int clicks = 0;
  list->OnClickCheck = [&](TObject*) { ++clicks; };
  // Assign replaces the whole item list.
  list->Items().Assign({"COM1", "COM3", "COM7"});
  EXPECT_FALSE(list->Checked(0));  // new items start unchecked
  // Checks set from code never fire OnClickCheck, and an index past the last item is ignored.
  list->SetChecked(1, true);
  list->SetChecked(7, true);  // out of range: nothing
  EXPECT_EQ(clicks, 0);

  // A toggle by the user fires OnClickCheck once and also selects the item.
  t::ToggleCheck(*list, 2);
  EXPECT_TRUE(list->Checked(2));
  EXPECT_EQ(list->ItemIndex(), 2);
  t::ToggleCheck(*list, 1);
  EXPECT_FALSE(list->Checked(1));
  EXPECT_EQ(clicks, 2);

  // Replacing the items drops the old check marks. Index 1 no longer exists, and Checked(1)
  // answers false instead of throwing.
  list->Items().Assign({"COM2"});
  EXPECT_EQ(list->Items().ToVector(), std::vector<std::string>{"COM2"});
  EXPECT_FALSE(list->Checked(0));
  EXPECT_FALSE(list->Checked(1));
}

TEST_F(ListsTest, TreeNodesShowTheirStatePictures) {
  auto* images = new TImageList(&form, "Images");
  for (Qt::GlobalColor color : {Qt::red, Qt::green}) {
    QPixmap pixmap(32, 32);  // scaled to the list's size
    pixmap.fill(color);
    images->Add(pixmap);
  }
  // The 32 by 32 pixmaps come back at the list's 16 by 16. Index 2, past the two added images,
  // gives a null image.
  EXPECT_EQ(images->Image(1).size(), QSize(16, 16));
  EXPECT_TRUE(images->Image(2).isNull());

  auto* tree = new TTreeView(&form, "Tree");
  tree->SetBounds(10, 10, 200, 150);
  // A null parent makes the node top-level.
  TTreeNode* root = tree->Items().AddChild(nullptr, "Все");
  TTreeNode* group = tree->Items().AddChild(root, "group");
  TTreeNode* leaf = tree->Items().AddChild(group, "leaf");
  TTreeNode* second = tree->Items().AddChild(root, "second");
  leaf->SetStateIndex(1);  // before the list is set
  second->SetStateIndex(5);  // no such picture: none shown
  EXPECT_TRUE(leaf->Handle()->icon(0).isNull());
  // Setting the list applies indexes that were set earlier. Index 1 is the second, green pixmap,
  // checked at its centre (8, 8).
  tree->SetStateImages(images);
  EXPECT_EQ(leaf->Handle()->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::green));
  EXPECT_TRUE(second->Handle()->icon(0).isNull());
  EXPECT_TRUE(root->Handle()->icon(0).isNull());

  // Every level, in display order.
  ASSERT_EQ(tree->Items().Count(), 4);
  // Item(i) counts nodes depth-first across every level: root 0, group 1, leaf 2, second 3. Index
  // 4 is past the end and gives null.
  EXPECT_EQ(tree->Items().Item(2), leaf);
  EXPECT_EQ(tree->Items().Item(3), second);
  EXPECT_EQ(tree->Items().Item(4), nullptr);
  EXPECT_EQ(leaf->Level(), 2);
  EXPECT_EQ(leaf->Parent(), group);
  // On a node, Item(i) counts only its direct children, so root's second child is `second`.
  EXPECT_EQ(root->Item(1), second);
  // New nodes start collapsed, and FullExpand opens every level.
  EXPECT_FALSE(group->Expanded());
  tree->FullExpand();
  EXPECT_TRUE(group->Expanded());
}

TEST_F(ListsTest, TreeClicksAndKeysReachTheHandlers) {
  auto* tree = new TTreeView(&form, "Tree");
  tree->SetBounds(10, 10, 200, 150);
  TTreeNode* first = tree->Items().AddChild(nullptr, "first");
  TTreeNode* second = tree->Items().AddChild(nullptr, "second");
  int clicks = 0;
  std::vector<int> keys;
  tree->OnClick = [&](TObject*) { ++clicks; };
  // The key arrives by reference, and setting it to 0 stops the tree's own handling of it.
  tree->OnKeyDown = [&](TObject*, int& key, Qt::KeyboardModifiers) {
    keys.push_back(key);
    if (key == Qt::Key_Down) key = 0;  // swallowed
  };
  t::ClickNode(*tree, *first);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(tree->Selected(), first);
  t::Key(*tree, Qt::Key_Down);
  EXPECT_EQ(tree->Selected(), first);
  // End is not swallowed, so it reaches the tree and selects the last node.
  t::Key(*tree, Qt::Key_End);
  EXPECT_EQ(tree->Selected(), second);
  EXPECT_EQ(keys, (std::vector<int>{Qt::Key_Down, Qt::Key_End}));
  // Read-only: the edit key opens no editor for the typing.
  t::Key(*tree, Qt::Key_F2);
  // The trailing newline would commit any open edit, so an unchanged text shows that no edit took
  // place.
  t::Type(*tree, "zz\n");
  EXPECT_EQ(second->Text(), "second");
}

TEST_F(ListsTest, ProgressBarKeepsItsPositionInRange) {
  auto* bar = new TProgressBar(&form, "Bar");
  // The default range is 0 to 100, and positions outside it are clamped to the nearer end.
  EXPECT_EQ(bar->Max(), 100);
  bar->SetPosition(150);
  EXPECT_EQ(bar->Position(), 100);
  bar->SetPosition(-5);
  EXPECT_EQ(bar->Position(), 0);
  bar->SetPosition(80);
  // Narrowing the range also clamps the current position, 80 here, to the new maximum of 50.
  bar->SetRange(0, 50);
  EXPECT_EQ(bar->Position(), 50);
}

TEST_F(ListsTest, TimerFiresWhileEnabledOnly) {
  TTimer timer(nullptr);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000);
  timer.SetInterval(10);
  timer.SetEnabled(false);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) {
    if (++ticks == 2) throw std::runtime_error("handler failed");  // shown, the timer goes on
  };
  // Off: nothing fires, however long we wait (here: while a second timer runs).
  TTimer probe(nullptr);
  // At 50 ms, two probe ticks take about 100 ms, ten times the disabled timer's interval.
  probe.SetInterval(50);
  int probeTicks = 0;
  probe.OnTimer = [&](TObject*) { ++probeTicks; };
  while (probeTicks < 2) ProcessMessages();
  EXPECT_EQ(ticks, 0);

  std::string error;
  // The exception thrown on the second tick reaches this handler with its message.
  Application->OnException = [&](TObject*, const std::string& message) { error = message; };
  timer.SetEnabled(true);
  QElapsedTimer guard;
  guard.start();
  while (ticks < 3 && guard.elapsed() < 30000) ProcessMessages();
  // Clearing the handler keeps later exceptions from writing to `error` after this test ends.
  Application->OnException = nullptr;
  // A third tick after the throwing second one shows the exception did not stop the timer.
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(error, "handler failed");
}

}  // namespace
}  // namespace vcl
