// The XML import options of a data place on the real lock server: the
// file is the place's, kept under the server's root, whatever folder the
// program runs in; nothing is read from or written to the current folder
// under the place's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/import/dataimport.h"
#include "app/import/xmlimporttemplates.h"
#include "platform/exceptions.h"
#include "tests/platform/answershapes.h"
#include "tests/app/shellfixture.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr char kBalanceOptions[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<options>\r\n"
    "<model id=\"BAL\"><form id=\"balance\"><table id=\"assets\"/></form></model>\r\n"
    "</options>";

class XMLImportOptionsOnLockServer : public ShellEndToEnd {
 protected:
  // The program runs in a folder of its own, so that a file the options
  // place made there shows and is swept away with the test.
  void SetUp() override {
    ShellEndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Structure().SetDataPath(server_.DataRoot());
    WaitForFacade();
    oldCurrent_ = fs::current_path();
    current_ = folders_ / "current";
    fs::create_directories(current_);
    fs::current_path(current_);
  }
  void TearDown() override {
    if (!oldCurrent_.empty()) fs::current_path(oldCurrent_);
    ShellEndToEnd::TearDown();
  }

  // Where the server keeps the options file of its places.
  std::string ServerFile() const { return server_.Root() + "/preferences/demo.xmlp"; }
  bool CurrentFolderEmpty() const { return fs::is_empty(current_); }

  fs::path oldCurrent_;
  std::string current_;
};

TEST_F(XMLImportOptionsOnLockServer, BothWritesStoreThePlacesFileOnTheServer) {
  TXMLImportOptionsPlace place(Structure());
  ASSERT_TRUE(place.OnLockServer());
  // The configurator's write and the user's one.
  for (const bool disk : {true, false}) {
    SCOPED_TRACE(disk ? "disk" : "storage");
    const std::string text = std::string(kBalanceOptions) + (disk ? "<!-- disk -->" : "");
    if (disk)
      ASSERT_NO_THROW(place.WriteDisk(text));
    else
      place.WriteStorage(text);
    EXPECT_EQ(FileText(ServerFile()), text);
    EXPECT_TRUE(CurrentFolderEmpty());
  }
}

TEST_F(XMLImportOptionsOnLockServer, AFileInTheCurrentFolderUnderThePlacesNameIsNotRead) {
  TXMLImportOptionsPlace place(Structure());
  place.WriteStorage(kBalanceOptions);
  // A stray copy under the place's name, as an older program left it.
  const fs::path stray = current_ / fs::path(Structure().GetOptionsFileName());
  fs::create_directories(stray.parent_path());
  std::ofstream(stray, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<options>\r\n"
                                            "<model id=\"STRAY\"/>\r\n</options>";

  std::string text;
  ASSERT_TRUE(place.ReadDisk(text));
  EXPECT_EQ(text, kBalanceOptions);
  const TXmlDocument options = LoadXMLImportOptions(place);
  std::vector<std::string> models;
  for (const TXmlNode& model : options.DocumentElement().ChildElements())
    models.push_back(model.GetAttribute("id"));
  EXPECT_EQ(models, std::vector<std::string>{"BAL"});
}

// The place's list of import sources on the server comes from outside as
// its options do: a shape that would cost more than its bytes is refused
// by name, never read as a list.
TEST_F(XMLImportOptionsOnLockServer, TheListOfImportSourcesIsReadAsAnAnswer) {
  for (const test::TAnswerShape& shape : test::AnswerShapes(4)) {
    SCOPED_TRACE(shape.Name);
    ASSERT_TRUE(Proxy()->PutString(DataImportListFile(Structure()), shape.Xml));
    try {
      ReadDataImportList(*Proxy());
      ADD_FAILURE() << "read";
    } catch (const EFormatError& error) {
      EXPECT_NE(error.Message().find(shape.Refusal), std::string::npos) << error.Message();
    }
  }
}

}  // namespace
}  // namespace tarq
