// The form saver: the exact bytes it writes (windows-1251 after the
// declaration line, CR LF), what it reads back into the controls, and what a
// stream without a document leaves alone.
#include "xmls/xmlsaver.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/streams.h"
#include "platform/xmlerror.h"
#include "xmls/xmlcontrols.h"
#include "tests/xmls/xmlroot.h"
#include "xmls/xmllistviewwidget.h"

namespace tarq {
namespace {

// Reads the file in binary mode so the CR LF line ends and the windows-1251 bytes reach the
// comparison unchanged.
std::string ReadBytes(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Copies exactly Size() bytes from the stream's memory, so the comparison also covers bytes past
// any zero byte.
std::string Bytes(TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Rewinds to the first byte; otherwise the stream would sit at its end after the write and a
  // load would read nothing.
  stream->Seek(0, soBeginning);
  return stream;
}

// A form that is itself bound: it keeps its caption in the document.
class TBoundForm : public QWidget, public IXMLBoundControl {
 public:
  void LoadXML(const TXmlNode& node) override { caption = node.GetAttribute("caption"); }
  // Writes through a copy of the node handle, since the parameter is const and SetAttribute is
  // called on the copy.
  void SaveXML(const TXmlNode& node) override { TXmlNode(node).SetAttribute("caption", caption); }
  std::string caption;
};

// The form owns the saver and the three controls as children. The saver gets four active items:
// the path edit with no tag, the note edit under "note", the list under "sources", and a constant
// "version" of "2", all below "root/import" with the form's own attributes under "form".
struct TDialog {
  TBoundForm form;
  TXMLSaver* saver = new TXMLSaver(&form);
  TXMLEdit* path = new TXMLEdit(&form);
  TXMLEdit* note = new TXMLEdit(&form);
  TXMLListViewWidget* list = new TXMLListViewWidget(&form);
  int loaded = 0;
  int saved = 0;

  TDialog() {
    path->setObjectName("path");
    path->SetXMLAttribute("path");
    note->SetXMLAttribute("@text");
    list->Model().itemTag = "source";
    saver->RootTag = "root/import";
    saver->IncludeForm = true;
    saver->FormTag = "form";
    TXMLSaverItem& first = saver->AddItem();
    first.SetComponent(path);
    first.Active = true;
    TXMLSaverItem& second = saver->AddItem();
    second.SetComponent(note);
    second.TagName = "note";
    second.Active = true;
    TXMLSaverItem& third = saver->AddItem();
    third.SetComponent(list);
    third.TagName = "sources";
    third.Active = true;
    TXMLSaverItem& constant = saver->AddItem();
    constant.TagName = "version";
    constant.SetValue("2");
    constant.Active = true;
    saver->OnLoaded = [this](TXMLSaver&) { ++loaded; };
    saver->OnSaved = [this](TXMLSaver&) { ++saved; };
  }
};

TEST(XMLSaver, WritesTheBytesOfItsFormat) {
  TDialog dialog;
  dialog.form.caption = "Импорт";
  dialog.path->setText("c:/отчёты/Баланс №1.xls");
  // The expected file was written with these exact texts, so a change to how non-windows-1251
  // characters or the markup signs are written shows up as a byte difference.
  dialog.note->setText("日本 & <всё>");  // no windows-1251 form for the first two
  dialog.list->Model().LoadItems(
      test::XmlRoot(R"(<x><source file="a.xml"/><source file="b.xml"/></x>)"));
  TMemoryStream stream;
  dialog.saver->SaveToStream(stream);
  EXPECT_EQ(Bytes(stream), ReadBytes(std::string(TARQ_TEST_DATA) + "/xmls/saver-expected.xml"));
  EXPECT_EQ(dialog.saved, 1);

  // Saving again replaces the whole document.
  dialog.saver->Item(1).Active = false;
  TMemoryStream again;
  dialog.saver->SaveToStream(again);
  EXPECT_EQ(Bytes(again).find("<note"), std::string::npos);
  EXPECT_EQ(dialog.saver->Document().SelectNodes("//note").size(), 0u);
}

TEST(XMLSaver, LoadsWhatItSavedAndNothingFromAStreamWithoutADocument) {
  const auto stream = StreamOf(ReadBytes(std::string(TARQ_TEST_DATA) + "/xmls/saver-expected.xml"));
  TDialog dialog;
  dialog.saver->LoadFromStream(*stream);
  EXPECT_EQ(dialog.loaded, 1);
  EXPECT_EQ(dialog.form.caption, "Импорт");
  EXPECT_EQ(dialog.path->text().toStdString(), "c:/отчёты/Баланс №1.xls");
  EXPECT_EQ(dialog.note->text().toStdString(), "日本 & <всё>");
  ASSERT_EQ(dialog.list->Model().Count(), 2);
  EXPECT_EQ(dialog.list->Model().Item(1).Element().GetAttribute("file"), "b.xml");

  // Broken bytes, or a document of other roots: the controls keep what they
  // show and the event still fires.
  for (const std::string& bytes :
       {std::string("<root><import path=\"x\">"), std::string(),
        std::string("<other><import path=\"x\"/></other>")}) {
    const auto other = StreamOf(bytes);
    dialog.saver->LoadFromStream(*other);
    EXPECT_EQ(dialog.path->text().toStdString(), "c:/отчёты/Баланс №1.xls");
    EXPECT_EQ(dialog.list->Model().Count(), 2);
  }
  EXPECT_EQ(dialog.loaded, 4);
}

TEST(XMLSaver, ABadRootWritesNothingAndKeepsTheFile) {
  QTemporaryDir folder;
  const std::string fileName = QDir(folder.path()).filePath("state.xml").toStdString();
  TDialog dialog;
  dialog.path->setText("kept");
  dialog.saver->SaveToFile(fileName);
  const std::string good = ReadBytes(fileName);
  EXPECT_NE(good.find("path=\"kept\""), std::string::npos);
  // An empty path, an empty step ("root//import") and a name with a space each throw before any
  // byte is written. The stream stays at size 0, the file keeps the bytes of the first save, and
  // saved stays 1.
  for (const char* root : {"", "root//import", "a b"}) {
    SCOPED_TRACE(root);
    dialog.saver->RootTag = root;
    TMemoryStream stream;
    EXPECT_THROW(dialog.saver->SaveToStream(stream), EXmlError);
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_THROW(dialog.saver->SaveToFile(fileName), EXmlError);
    EXPECT_EQ(ReadBytes(fileName), good);
  }
  EXPECT_EQ(dialog.saved, 1);

  // A file that is not there loads nothing and fires nothing.
  dialog.saver->RootTag = "root/import";
  // A file that does not exist leaves loaded at 0. Reloading the file from the first save then
  // restores "kept" into the cleared edit.
  dialog.saver->LoadFromFile(fileName + ".missing");
  EXPECT_EQ(dialog.loaded, 0);
  dialog.path->clear();
  dialog.saver->LoadFromFile(fileName);
  EXPECT_EQ(dialog.path->text().toStdString(), "kept");
  EXPECT_EQ(dialog.loaded, 1);
}

// The display name joins the component's object name with the tag in parentheses: "(t)" with no
// component, "path" with no tag, and "path(t)" with both. Setting a bound component clears the
// constant value. The item count is the four items from TDialog plus this one; deleting the path
// edit removes both items that point at it.
TEST(XMLSaver, ItemsFollowTheirControls) {
  TDialog dialog;
  TXMLSaverItem& item = dialog.saver->AddItem();
  QObject plain;
  item.SetComponent(&plain);  // no bound control: ignored
  EXPECT_EQ(item.Component(), nullptr);
  item.SetValue("v");
  item.TagName = "t";
  EXPECT_EQ(item.DisplayName(), "(t)");
  EXPECT_EQ(dialog.saver->Item(0).DisplayName(), "path");
  item.SetComponent(dialog.path);
  EXPECT_EQ(item.Value(), "");
  EXPECT_EQ(item.DisplayName(), "path(t)");
  ASSERT_EQ(dialog.saver->Count(), 5);
  delete dialog.path;  // both items of the control go
  EXPECT_EQ(dialog.saver->Count(), 3);
  EXPECT_EQ(dialog.saver->Item(0).TagName, "note");
}

}  // namespace
}  // namespace tarq
