// The type library's table against the members that the objects' own
// descriptions call, in their order: numbers, counts, kinds, defaults and
// the optional marks, and the look-ups by name and number.
#include "browser/typelibrary.h"

#include <set>

#include <gtest/gtest.h>

namespace tarq {
namespace {

// Checks the table returned by TarqReportsLibrary: the library's identity, the numbering of its
// interfaces, and each implemented interface against the ordered member list its object describes.
// TExpected holds one such interface, with its ids, its member count and its member names in
// order. The tests walk these entries and check that numbers, names in any case, the coclass and
// both GUIDs all reach the same table entries. They then check member kinds, parameter defaults
// and optional marks on chosen members.
struct TExpected {
  std::string Interface, Iid, CoClass, Clsid;
  int Count;
  std::vector<std::string> Members;  // in interface order
};

// The member lists as each object's description gives them.
const std::vector<TExpected>& Expected() {
  // Built once, on the first call, and shared by every later call.
  static const std::vector<TExpected> expected = {
      {"ItarqWindows", "{3C3DD8AD-0A1A-452A-AB39-6841EB4F0F15}", "tarqWindows",
       "{E0FA366A-D73F-4CB0-AF15-D3A0EEB25D84}", 15,
       {"userName", "computerName", "verifyUser", "processMessages", "openFileDialog",
        "saveFileDialog", "showFile", "showFolder", "selectFolderDialog", "regGetValue",
        "regSetValue", "showProgress", "getTempFolder", "deleteTempFolder", "getTempFileName"}},
      {"ItarqFileSystem", "{000D5D50-014C-4DCD-9D9B-E47A68AB6973}", "tarqFileSystem",
       "{88E86304-902D-4CC4-B730-6D66F5D74296}", 26,
       {"getFile", "getXML", "getString", "getStream", "putFile", "putXML", "putString",
        "getFilesXML", "getFoldersXML", "deleteFiles", "deleteFolders", "getAge",
        "getMergedXML", "putStream", "createDOM", "copyURLS", "viewFile", "copyDir", "getSize",
        "getReadStream", "getWriteStream", "read", "write", "closeStream", "getMd5",
        "changePath"}},
      {"ItarqEmail", "{F612E35C-0101-4B45-8C68-FFDA38F9A040}", "tarqEmail",
       "{6FF2CE0C-7F24-4313-8335-D733CBF90B03}", 9,
       {"isOnline", "makeEmailFile", "sendEmail", "sendEmailManually", "sendEmailOutlook",
        "gpgInstalled", "cryptFor", "decrypt", "copyFile"}},
      {"ItarqHTTP", "{92924385-E863-4660-AB0A-DDBFA1D22C01}", "tarqHTTP",
       "{8B9D3C86-0834-4C46-9849-01CE3CF65435}", 14,
       {"AddHeader", "clearHeaders", "get", "post", "getResponseHeader", "getResponseHeaders",
        "ProgressCaption", "getAsync", "postAsync", "onData", "onError", "data", "error"}},
      {"ITarqBrowser", "{3AA44161-7185-49D9-A061-A99A616E6067}", "TTarqBrowser",
       "{C1E81126-94F6-4430-9D56-91C0E005AC43}", 31,
       {"createObject",    "print",          "saveText",        "clearMenu",
        "AddMenuItem",     "closeBrowser",   "restartBrowser",  "isTarqBrowser",
        "setPopUpProc",    "clearPopUpItems", "addPopUpItem",   "getClipboardText",
        "findWindow",      "executeScript",  "checkNewVersions", "preview",
        "processMessages", "restoreWindow",  "setMinimizeProc", "setCloseProc",
        "fixDrawingBug",   "selectFile",     "opener",          "run",
        "generator",       "dataString",     "closeWindow",     "canClose",
        "openHidden",      "showModalDialog"}},
  };
  return expected;
}

TEST(TypeLibrary, IdentityAndInterfaces) {
  const TTypeLibrary& library = TarqReportsLibrary();
  EXPECT_EQ(library.Name, "tarqReports");
  EXPECT_EQ(library.LibId, "{A61B5B4B-F595-417F-B477-A5B5905F3390}");
  EXPECT_EQ(library.MajorVersion, 1);
  EXPECT_EQ(library.MinorVersion, 0);
  EXPECT_EQ(library.Locale, 1033);
  ASSERT_EQ(library.Interfaces.size(), 18u);
  std::set<std::string> coClasses;
  int implemented = 0;
  for (const TAutoInterface& face : library.Interfaces) {
    coClasses.insert(face.CoClass);
    // Adding the bool counts the interfaces marked implemented. The 5 expected below matches the
    // five entries of Expected.
    implemented += face.Implemented;
    // Numbers run from 201 in declaration order.
    for (size_t i = 0; i < face.Members.size(); ++i)
      EXPECT_EQ(face.Members[i].DispId, 201 + static_cast<int>(i)) << face.Name;
  }
  // 18 distinct coclasses for 18 interfaces means no two interfaces share one.
  EXPECT_EQ(coClasses.size(), 18u);
  EXPECT_EQ(implemented, 5);
  EXPECT_EQ(library.Find("ItarqReport")->CoClass, "tarqReport");
  // A look-up by coclass name also reaches an interface that is not implemented.
  EXPECT_FALSE(library.Find("tarqReport")->Implemented);
  EXPECT_EQ(library.Find("IXBRLForm")->Members.size(), 29u);
  // 208 is the eighth member, following the numbering from 201.
  EXPECT_EQ(library.Find("ItarqStorageSet")->FindMember("getStorage")->DispId, 208);

  EXPECT_EQ(library.EnumName, "PageNumbersPosition");
  ASSERT_EQ(library.EnumValues.size(), 7u);
  EXPECT_EQ(library.EnumValues[2].Name, "pnTopCenter");
  // The last of the seven values is 6, as at its index.
  EXPECT_EQ(library.EnumValues[6].Value, 6);
}

TEST(TypeLibrary, ImplementedInterfacesHoldEveryMemberTheirObjectsDescribe) {
  const TTypeLibrary& library = TarqReportsLibrary();
  for (const TExpected& expected : Expected()) {
    const TAutoInterface* face = library.Find(expected.Interface);
    ASSERT_NE(face, nullptr) << expected.Interface;
    EXPECT_TRUE(face->Implemented);
    EXPECT_EQ(face->Iid, expected.Iid);
    EXPECT_EQ(face->CoClass, expected.CoClass);
    EXPECT_EQ(face->Clsid, expected.Clsid);
    // Count can exceed the number of names. ItarqHTTP has 13 names but a count of 14, and
    // ITarqBrowser has 30 but a count of 31. Each of these two holds a member checked below as
    // GetPut.
    EXPECT_EQ(face->MemberCount(), expected.Count) << face->Name;
    ASSERT_EQ(face->Members.size(), expected.Members.size()) << face->Name;
    for (size_t i = 0; i < expected.Members.size(); ++i) {
      const std::string& name = expected.Members[i];
      EXPECT_EQ(face->Members[i].Name, name) << face->Name;
      // Name and number reach the same member, the name in any case.
      const TAutoMember* byName = face->FindMember(name);
      std::string upper = name;
      // The cast to unsigned char keeps toupper defined for bytes above 127.
      for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      // The pointers are compared, so the upper-case look-up must return the very same member, not
      // just an equal one.
      EXPECT_EQ(face->FindMember(upper), byName) << name;
      // The i-th member answers to number 201 + i. For example, index 0 is 201.
      EXPECT_EQ(face->FindMember(201 + static_cast<int>(i)), byName) << name;
      // No member of an implemented interface may be left merely declared.
      EXPECT_NE(byName->Kind, TMemberKind::Declared) << name;
    }
    // The coclass and both identifiers find the interface.
    EXPECT_EQ(library.Find(expected.CoClass), face);
    EXPECT_EQ(library.Find(expected.Clsid), face);
    EXPECT_EQ(library.Find(expected.Iid), face);
  }
  // ItarqHTTP's 13 members run from 201 to 213. So 214 finds nothing, even though its MemberCount
  // is 14.
  EXPECT_EQ(library.Find("ItarqHTTP")->FindMember(214), nullptr);
  EXPECT_EQ(library.Find("ItarqHTTP")->FindMember("nosuch"), nullptr);
}

TEST(TypeLibrary, KindsDefaultsAndOptionalMarks) {
  const TTypeLibrary& library = TarqReportsLibrary();
  const TAutoInterface& browser = *library.Find("ITarqBrowser");
  const TAutoInterface& http = *library.Find("ItarqHTTP");

  EXPECT_EQ(http.FindMember("ProgressCaption")->Kind, TMemberKind::GetPut);
  EXPECT_EQ(http.FindMember("onData")->Kind, TMemberKind::Put);
  EXPECT_EQ(http.FindMember("onData")->Params.front().Type, TAutoType::Object);
  EXPECT_EQ(http.FindMember("data")->Kind, TMemberKind::Get);
  EXPECT_EQ(browser.FindMember("dataString")->Kind, TMemberKind::GetPut);
  EXPECT_EQ(browser.FindMember("isTarqBrowser")->Kind, TMemberKind::Get);
  EXPECT_EQ(browser.FindMember("isTarqBrowser")->Result, TAutoType::Int);
  EXPECT_EQ(browser.FindMember("opener")->Result, TAutoType::Object);

  auto defaults = [](const TAutoMember& member) {
    std::vector<std::string> values;
    for (const TAutoParam& param : member.Params)
      values.push_back(param.Default ? *param.Default : "<none>");
    return values;
  };
  EXPECT_EQ(defaults(*browser.FindMember("print")),
            (std::vector<std::string>{"0", "10", "5", "5", "5", "", ""}));
  EXPECT_EQ(defaults(*browser.FindMember("selectFile")),
            (std::vector<std::string>{"<none>", "Все файлы|*.*", "", "false"}));
  EXPECT_EQ(defaults(*browser.FindMember("executeScript")),
            (std::vector<std::string>{"<none>", "JavaScript"}));
  EXPECT_EQ(defaults(*browser.FindMember("AddMenuItem")),
            (std::vector<std::string>{"<none>", "<none>", "<none>", "<none>", "", "true", "true",
                                      "", ""}));
  // Only the first four parameters have no default.
  EXPECT_EQ(browser.FindMember("AddMenuItem")->RequiredCount(), 4u);

  // Defaults without the optional mark, and an optional mark without a default.
  const TAutoParam& cc = library.Find("ItarqEmail")->FindMember("sendEmailManually")->Params[9];
  EXPECT_EQ(cc.Name, "cc");
  EXPECT_EQ(cc.Default, std::optional<std::string>(""));
  // A default alone does not set the optional mark.
  EXPECT_FALSE(cc.Optional);
  const TAutoParam& testNow = browser.FindMember("checkNewVersions")->Params[5];
  EXPECT_EQ(testNow.Name, "ATestNow");
  EXPECT_EQ(testNow.Default, std::optional<std::string>("0"));
  EXPECT_FALSE(testNow.Optional);
  const TAutoMember& modal = *browser.FindMember("showModalDialog");
  EXPECT_TRUE(modal.Params[1].Optional);
  EXPECT_FALSE(modal.Params[1].Default);
  // Only the first parameter is counted as required. The second has no default but carries the
  // optional mark.
  EXPECT_EQ(modal.RequiredCount(), 1u);
  EXPECT_EQ(modal.Result, TAutoType::Variant);

  // The interface is found here by its coclass name, and its members are then reached through it.
  const TAutoMember& regSet = *library.Find("tarqWindows")->FindMember("regSetValue");
  EXPECT_EQ(regSet.RequiredCount(), 2u);
  EXPECT_EQ(defaults(*library.Find("tarqWindows")->FindMember("selectFolderDialog")),
            (std::vector<std::string>{"<none>", "true", ""}));
  EXPECT_EQ(defaults(*library.Find("tarqFileSystem")->FindMember("putXML")),
            (std::vector<std::string>{"<none>", "<none>", "false"}));
}

}  // namespace
}  // namespace tarq
