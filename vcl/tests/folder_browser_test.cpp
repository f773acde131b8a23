// The folder browser: where it opens, choosing, cancelling, remembering the last choice.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "vcl/testing/Harness.h"

namespace vcl {
namespace {

namespace t = vcl::testing;
namespace fs = std::filesystem;

TEST(FolderBrowser, OpensWhereToldAndRemembersTheFolderChosen) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const std::string root = QDir(temp.path()).canonicalPath().toStdString();
  const std::string chosen = root + "/Данные терминала";
  fs::create_directories(fs::u8path(chosen));

  TFolderBrowser browser(nullptr, "FB");
  browser.SetTitle("Выберите каталог:");
  browser.SetDirectory(root);
  std::string openedAt, title;
  t::ModalAnswers answers;
  answers.AnswerForm([&](TForm& form) {
    openedAt = t::BrowserFolder(form);
    title = t::Find<TLabel>(form, "Title").Caption();
    t::ChooseFolder(form, chosen);
  });
  ASSERT_TRUE(browser.Execute());
  EXPECT_EQ(openedAt, root);
  EXPECT_EQ(title, "Выберите каталог:");
  EXPECT_EQ(browser.Directory(), chosen);
  EXPECT_EQ(answers.Seen().at(0).name, "FolderBrowserForm");

  // The next browse opens at the last folder chosen; cancelling keeps it.
  answers.AnswerForm([&](TForm& form) { openedAt = t::BrowserFolder(form); });
  EXPECT_FALSE(browser.Execute());
  EXPECT_EQ(openedAt, chosen);
  EXPECT_EQ(browser.Directory(), chosen);
}

TEST(FolderBrowser, ANonexistentFolderIsNotChosen) {
  QTemporaryDir temp;
  TFolderBrowser browser(nullptr);
  browser.SetDirectory(temp.path().toStdString());
  t::ModalAnswers answers;
  answers.AnswerForm([&](TForm& form) {
    t::ChooseFolder(form, temp.path().toStdString() + "/missing");
    // The view refuses it and stays open; the user then cancels.
    EXPECT_TRUE(form.Modal());
  });
  EXPECT_FALSE(browser.Execute());
}

}  // namespace
}  // namespace vcl
