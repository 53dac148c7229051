/*
 * Describes, as a fixed in-memory table, the objects that scripts can call: each interface has a
 * name, a coclass, ids and members with kinds, parameter lists and result types. Implemented
 * interfaces list full signatures, while Declared ones list bare member names. The helper
 * constructors build members with dispatch id 0, and Numbered then gives each interface's members
 * ids from 201 in order. MakeLibrary assembles everything once for TarqReportsLibrary, and Find
 * and FindMember look entries up by text or by id.
 */
#include "browser/typelibrary.h"

#include "platform/codepage.h"

namespace tarq {

// Counts up to and including the last parameter that has neither a default nor the optional mark,
// so an optional one placed before a required one still counts: Opt then Req gives 2.
// sendEmailManually, with nine required parameters and then Def cc, gives 9; showModalDialog, with
// Req, OptNoDefault and Opt, gives 1; print, all optional, gives 0.
size_t TAutoMember::RequiredCount() const {
  size_t count = 0;
  for (size_t i = 0; i < Params.size(); ++i)
    if (!Params[i].Default && !Params[i].Optional) count = i + 1;
  return count;
}

// A GetPut entry stands for both a getter and a setter and counts twice: Http has 13 entries, of
// which ProgressCaption is GetPut, giving 14. Numbered still gives one id per entry, so this count
// can exceed the number of ids.
int TAutoInterface::MemberCount() const {
  int count = 0;
  for (const TAutoMember& member : Members) count += member.Kind == TMemberKind::GetPut ? 2 : 1;
  return count;
}

// A linear search in declaration order, comparing with AnsiSameText; the first match wins and null
// means no match. Only one interface's members are searched, so processMessages in both Windows
// and Browser never collide.
const TAutoMember* TAutoInterface::FindMember(std::string_view name) const {
  for (const TAutoMember& member : Members)
    if (AnsiSameText(member.Name, name)) return &member;
  return nullptr;
}

// Ids come from Numbered, so within one interface each is unique and runs from 201 to 200 plus the
// entry count; FileSystem's 26 entries end at 226. Any other id, including 0, gives null for the
// tables built here.
const TAutoMember* TAutoInterface::FindMember(int dispId) const {
  for (const TAutoMember& member : Members)
    if (member.DispId == dispId) return &member;
  return nullptr;
}

// Tries every interface in table order against Name, CoClass, Iid and Clsid and returns the first
// hit. Declared interfaces carry empty Iid and Clsid, which the emptiness checks skip, so Name and
// CoClass are their only keys: "tarqStorage" finds ItarqStorage through its CoClass.
const TAutoInterface* TTypeLibrary::Find(std::string_view nameOrId) const {
  for (const TAutoInterface& face : Interfaces) {
    if (AnsiSameText(face.Name, nameOrId) || AnsiSameText(face.CoClass, nameOrId) ||
        (!face.Iid.empty() && AnsiSameText(face.Iid, nameOrId)) ||
        (!face.Clsid.empty() && AnsiSameText(face.Clsid, nameOrId))) {
      return &face;
    }
  }
  return nullptr;
}

namespace {

using T = TAutoType;
using K = TMemberKind;

// Parameters: required; optional with a default; with a default but not
// marked optional; optional without a default.
TAutoParam Req(std::string name, T type = T::Text) { return {std::move(name), type, {}, false}; }
// Opt sets the optional mark and keeps the default as text whatever the type, as "false" for a
// Bool or "0" for an Int.
TAutoParam Opt(std::string name, T type, std::string value) {
  return {std::move(name), type, std::move(value), true};
}
// Def keeps a default without the optional mark; RequiredCount still treats it as not required, as
// with cc of sendEmailManually and ATestNow of checkNewVersions.
TAutoParam Def(std::string name, T type, std::string value) {
  return {std::move(name), type, std::move(value), false};
}
// OptNoDefault is used here only for AParams of showModalDialog, which RequiredCount skips on the
// optional mark alone.
TAutoParam OptNoDefault(std::string name, T type) { return {std::move(name), type, {}, true}; }

// Numbers members 201 upwards in declaration order.
std::vector<TAutoMember> Numbered(std::vector<TAutoMember> members) {
  // Numbering follows the vector's order, so inserting or moving a member shifts the id of every
  // member after it: in Windows, userName is 201, processMessages 204 and getTempFileName 215.
  int dispId = 201;
  for (TAutoMember& member : members) member.DispId = dispId++;
  return members;
}

// Every helper leaves the dispatch id at 0 for Numbered to fill in; M makes a method, by default
// with no parameters and result None.
TAutoMember M(std::string name, std::vector<TAutoParam> params = {}, T result = T::None) {
  return {0, std::move(name), K::Method, std::move(params), result};
}
// Get makes a read-only property with no parameters, such as data and error on Http.
TAutoMember Get(std::string name, T result) { return {0, std::move(name), K::Get, {}, result}; }
// Put makes a write-only property whose single required parameter is named value and has the
// property's type, so onData takes an Object.
TAutoMember Put(std::string name, T value) {
  return {0, std::move(name), K::Put, {Req("value", value)}, T::None};
}
// GetPut makes a single entry for a read-write property, with no parameters and the type as its
// result; it gets one id although MemberCount counts it twice.
TAutoMember GetPut(std::string name, T type) { return {0, std::move(name), K::GetPut, {}, type}; }

// Implemented sets the implemented flag and numbers the members; name, iid, coClass and clsid fill
// the fields in that order.
TAutoInterface Implemented(std::string name, std::string iid, std::string coClass,
                           std::string clsid, std::vector<TAutoMember> members) {
  return {std::move(name), std::move(iid), std::move(coClass), std::move(clsid), true,
          Numbered(std::move(members))};
}

// Declared turns each name into a member of kind Declared with no parameters and result None,
// leaves both ids empty and clears the implemented flag. ItarqBackups thus gets backup as 201
// through getFilesInZip as 204.
TAutoInterface Declared(std::string name, std::string coClass,
                        std::initializer_list<const char*> names) {
  std::vector<TAutoMember> members;
  for (const char* member : names) members.push_back({0, member, K::Declared, {}, T::None});
  return {std::move(name), "", std::move(coClass), "", false, Numbered(std::move(members))};
}

// Window-services members, 15 entries numbered 201 to 215; openFileDialog and saveFileDialog share
// one list of two required and two optional texts, so RequiredCount is 2 for each.
TAutoInterface Windows() {
  return Implemented(
      "ItarqWindows", "{3C3DD8AD-0A1A-452A-AB39-6841EB4F0F15}", "tarqWindows",
      "{E0FA366A-D73F-4CB0-AF15-D3A0EEB25D84}",
      {
          M("userName", {}, T::Text),
          M("computerName", {}, T::Text),
          M("verifyUser", {Req("aUserName"), Req("aUserPass")}, T::Bool),
          M("processMessages"),
          M("openFileDialog",
            {Req("AFileName"), Req("AModels"), Opt("ADefaultExt", T::Text, ""),
             Opt("ACaption", T::Text, "")},
            T::Text),
          M("saveFileDialog",
            {Req("AFileName"), Req("AModels"), Opt("ADefaultExt", T::Text, ""),
             Opt("ACaption", T::Text, "")},
            T::Text),
          M("showFile",
            {Req("AFileName"), Opt("AParams", T::Text, ""), Opt("AAutoDelete", T::Bool, "false")}),
          M("showFolder", {Req("AFolderName")}),
          M("selectFolderDialog",
            {Req("AFolderName"), Opt("ACanCreate", T::Bool, "true"), Opt("ACaption", T::Text, "")},
            T::Text),
          M("regGetValue", {Req("AKey"), Req("AName"), Opt("ADefault", T::Text, "")}, T::Text),
          M("regSetValue", {Req("AKey"), Req("AName"), Opt("AValue", T::Text, "")}),
          M("showProgress", {Req("ACaption"), Req("APosition", T::Int), Req("AMax", T::Int)},
            T::Bool),
          M("getTempFolder", {Opt("ASubFolder", T::Text, "")}, T::Text),
          M("deleteTempFolder", {Opt("ASubFolder", T::Text, ""), Opt("AForce", T::Bool, "false")},
            T::Bool),
          M("getTempFileName", {Opt("ASubFolder", T::Text, "")}, T::Text),
      });
}

// File-system members, 26 entries numbered 201 to 226; read, write and closeStream take the Int
// stream id first, and reordering any entry here shifts these ids.
TAutoInterface FileSystem() {
  return Implemented(
      "ItarqFileSystem", "{000D5D50-014C-4DCD-9D9B-E47A68AB6973}", "tarqFileSystem",
      "{88E86304-902D-4CC4-B730-6D66F5D74296}",
      {
          M("getFile", {Req("ARemote"), Opt("ALocal", T::Text, "")}, T::Text),
          M("getXML", {Req("ARemote"), Opt("AReverse", T::Bool, "false")}, T::Object),
          M("getString", {Req("ARemote")}, T::Text),
          M("getStream", {Req("ARemote")}, T::Object),
          M("putFile", {Req("ALocal"), Req("ARemote")}, T::Bool),
          M("putXML", {Req("ADom", T::Object), Req("ARemote"), Opt("AReverse", T::Bool, "false")},
            T::Bool),
          M("putString", {Req("AString"), Req("ARemote")}, T::Bool),
          M("getFilesXML", {Req("ARemoteMask"), Opt("AFullPath", T::Bool, "false")}, T::Object),
          M("getFoldersXML", {Req("ARemoteMask"), Opt("AFullPath", T::Bool, "false")}, T::Object),
          M("deleteFiles", {Req("ARemoteMask")}, T::Bool),
          M("deleteFolders", {Req("ARemoteMask")}, T::Bool),
          M("getAge", {Req("ARemote")}, T::Int),
          M("getMergedXML", {Req("ARemoteMask")}, T::Object),
          M("putStream", {Req("ARemote")}, T::Object),
          M("createDOM", {Opt("ARoot", T::Text, "")}, T::Object),
          M("copyURLS", {Req("ASource"), Req("ADest")}, T::Bool),
          M("viewFile", {Req("AURL"), Opt("AParams", T::Text, "")}),
          M("copyDir", {Req("AScrDir"), Req("ADestDir")}, T::Bool),
          M("getSize", {Req("ARemote")}, T::Int),
          M("getReadStream", {Req("ARemote")}, T::Int),
          M("getWriteStream", {Req("ARemote")}, T::Int),
          M("read", {Req("aStreamId", T::Int), Req("aCount", T::Int)}, T::Text),
          M("write", {Req("aStreamId", T::Int), Req("AData")}, T::Int),
          M("closeStream", {Req("aStreamId", T::Int)}),
          M("getMd5", {Req("ARemote")}, T::Text),
          M("changePath", {Req("AURL"), Req("ANewPath")}, T::Text),
      });
}

// Email members, 9 entries numbered 201 to 209; sendEmailManually at 204 needs nine arguments, and
// its cc is the only parameter here with a default but no optional mark.
TAutoInterface Email() {
  return Implemented(
      "ItarqEmail", "{F612E35C-0101-4B45-8C68-FFDA38F9A040}", "tarqEmail",
      "{6FF2CE0C-7F24-4313-8335-D733CBF90B03}",
      {
          M("isOnline", {}, T::Bool),
          M("makeEmailFile",
            {Req("AToAddress"), Req("AFromAddress"), Req("ASubject"), Req("ABody"),
             Req("Attachments"), Req("AOutFile")}),
          M("sendEmail", {Req("AToAddress"), Req("AFromAddress"), Req("ASubject"), Req("ABody"),
                          Req("Attachments")}),
          M("sendEmailManually",
            {Req("AToAddress"), Req("AFromAddress"), Req("ASubject"), Req("ABody"),
             Req("Attachments"), Req("host"), Req("port"), Req("user"), Req("pass"),
             Def("cc", T::Text, "")},
            T::Text),
          M("sendEmailOutlook", {Req("AToAddress"), Req("AFromAddress"), Req("ASubject"),
                                 Req("ABody"), Req("Attachments")}),
          M("gpgInstalled", {}, T::Bool),
          M("cryptFor", {Req("AInFile"), Req("AOutFile"), Req("AKeyId")}),
          M("decrypt", {Req("AInFile"), Req("AOutFile"), Req("APass")}, T::Bool),
          M("copyFile", {Req("ASrc"), Req("ADest")}, T::Bool),
      });
}

// HTTP members: onData and onError are write-only, data and error are read-only, and
// ProgressCaption is both, so this interface shows how Get, Put and GetPut differ.
TAutoInterface Http() {
  return Implemented(
      "ItarqHTTP", "{92924385-E863-4660-AB0A-DDBFA1D22C01}", "tarqHTTP",
      "{8B9D3C86-0834-4C46-9849-01CE3CF65435}",
      {
          M("AddHeader", {Req("AName"), Req("AValue")}),
          M("clearHeaders"),
          M("get", {Req("AURL"), Opt("AFileName", T::Text, "")}, T::Text),
          M("post", {Req("AURL"), Opt("AData", T::Text, ""), Opt("AFileName", T::Text, "")},
            T::Text),
          M("getResponseHeader", {Req("AName")}, T::Text),
          M("getResponseHeaders", {}, T::Text),
          GetPut("ProgressCaption", T::Text),
          M("getAsync", {Req("AURL"), Opt("AFileName", T::Text, "")}),
          M("postAsync", {Req("AURL"), Opt("AData", T::Text, ""), Opt("AFileName", T::Text, "")}),
          Put("onData", T::Object),
          Put("onError", T::Object),
          Get("data", T::Text),
          Get("error", T::Text),
      });
}

// Browser members: createObject at 201 takes a class name and returns a Variant; print has only
// optional parameters, so RequiredCount is 0, while AddMenuItem needs its first four and
// checkNewVersions its first five.
TAutoInterface Browser() {
  return Implemented(
      "ITarqBrowser", "{3AA44161-7185-49D9-A061-A99A616E6067}", "TTarqBrowser",
      "{C1E81126-94F6-4430-9D56-91C0E005AC43}",
      {
          M("createObject", {Req("aClassName")}, T::Variant),
          M("print",
            {Opt("aOrientation", T::Int, "0"), Opt("aLeftMargin", T::Int, "10"),
             Opt("aTopMargin", T::Int, "5"), Opt("aRightMargin", T::Int, "5"),
             Opt("aBottomMargin", T::Int, "5"), Opt("aHeader", T::Text, ""),
             Opt("aFooter", T::Text, "")}),
          M("saveText", {Req("AFileName"), Req("AText")}),
          M("clearMenu", {Opt("aCategory", T::Text, "")}),
          M("AddMenuItem",
            {Req("AId", T::Int), Req("aCategory"), Req("ACaption"), Req("AURL"),
             Opt("aScript", T::Text, ""), Opt("AEnabled", T::Bool, "true"),
             Opt("aVisible", T::Bool, "true"), Opt("aShortCut", T::Text, ""),
             Opt("aIcon", T::Text, "")},
            T::Int),
          M("closeBrowser", {Opt("aDelay", T::Int, "0")}),
          M("restartBrowser", {Opt("aDelay", T::Int, "0")}),
          Get("isTarqBrowser", T::Int),
          M("setPopUpProc", {Req("AProcName")}),
          M("clearPopUpItems"),
          M("addPopUpItem", {Req("ACaption")}),
          M("getClipboardText", {}, T::Text),
          M("findWindow", {Req("AName")}, T::Variant),
          M("executeScript", {Req("aScript"), Opt("ALanguage", T::Text, "JavaScript")}),
          M("checkNewVersions",
            {Req("ACurrentVersion"), Req("ACurrentDate"), Req("AVersionsURL"),
             Req("ADownloadURL"), Req("ALocalName"), Def("ATestNow", T::Int, "0")}),
          M("preview"),
          M("processMessages"),
          M("restoreWindow", {Opt("ARestore", T::Bool, "true")}, T::Bool),
          M("setMinimizeProc", {Req("AProc")}),
          M("setCloseProc", {Opt("AProc", T::Text, "")}),
          M("fixDrawingBug"),
          M("selectFile",
            {Req("ACaption"), Opt("AMasks", T::Text, "Все файлы|*.*"),
             Opt("ADefault", T::Text, ""), Opt("ASaveDlg", T::Bool, "false")},
            T::Text),
          Get("opener", T::Object),
          M("run", {Req("AURL"), Opt("AHidden", T::Bool, "false")}),
          Get("generator", T::Int),
          GetPut("dataString", T::Text),
          M("closeWindow"),
          M("canClose", {}, T::Bool),
          M("openHidden", {Req("AURL"), Opt("AData", T::Text, "")}),
          M("showModalDialog",
            {Req("AURL"), OptNoDefault("AParams", T::Variant), Opt("AArgs", T::Text, "")},
            T::Variant),
      });
}

// Assembles the whole description; Find scans Interfaces in the order listed below, with the five
// implemented interfaces first.
TTypeLibrary MakeLibrary() {
  TTypeLibrary library;
  library.Name = "tarqReports";
  library.LibId = "{A61B5B4B-F595-417F-B477-A5B5905F3390}";
  library.MajorVersion = 1;
  library.MinorVersion = 0;
  library.Locale = 1033;
  library.EnumName = "PageNumbersPosition";
  // Seven enumerators with values 0 to 6: pnNone, then the top positions, then the bottom ones.
  library.EnumValues = {{"pnNone", 0},       {"pnTopLeft", 1},      {"pnTopCenter", 2},
                        {"pnTopRight", 3},   {"pnBottomLeft", 4},   {"pnBottomCenter", 5},
                        {"pnBottomRight", 6}};
  library.Interfaces = {
      Windows(),
      FileSystem(),
      Email(),
      Http(),
      Browser(),
      Declared("ItarqReport", "tarqReport",
               {"edit",          "view",          "Left",           "Top",
                "Width",         "Height",        "saveConfiguration", "loadConfiguration",
                "FileName",      "FilePlace",     "Datas",          "Reverse",
                "close",         "Caption",       "AddMenuItem",    "onMenuClicked",
                "registerCoder", "exportToExcel", "registerPlainDict", "save",
                "reload",        "AddPopupMenuItem", "onPopupClicked", "onAfterSave",
                "Context",       "XMLHeaders",    "XMLFooters",     "MessageBox",
                "onClose",       "batchExportToExcel", "defaultSort", "setCondition",
                "DataPlace",     "DefaultPeriod", "chooseStorage",  "XBRLModel",
                "XBRLSchema",    "XBRLEntity",    "XBRLInstance",   "XBRLTransferFrom",
                "registerTaxisDict"}),
      Declared("ItarqTests", "tarqTests",
               {"loadData", "loadTests", "addTranslation", "enableErrors", "addRanks",
                "addDefaultTable", "addDefaultCloneParam", "addWhen", "setVariable",
                "clearTests", "run", "ProgressCaption", "printHTML", "dependsOnForms",
                "onMultytest", "runMultyTests", "onExternal", "getActiveRels",
                "setFindFunctionAlias", "getWhens", "chooseStorage"}),
      Declared("ItarqPrinting", "tarqPrinting",
               {"addTask", "print", "leftMarginMM", "topMarginMM", "rightMarginMM",
                "bottomMarginMM", "numberOnFirstPage", "mirrowMargins", "pageNumbers",
                "pageSetup", "saveConfiguration", "loadConfiguration", "ClearTasks",
                "setCondition", "setDefaultPeriod"}),
      Declared("ItarqFormulas", "tarqFormulas",
               {"loadData", "saveData", "calculate", "dependsOn", "getDependentCells",
                "FormFilePlace", "FormFiles", "Tag", "DataPath", "Reverse", "GetFormula",
                "clearKnownDataFiles", "addKnownDataFile", "clearCache", "chooseStorage"}),
      Declared("ItarqBackups", "tarqBackups",
               {"backup", "needBackup", "extractFileFromZip", "getFilesInZip"}),
      Declared("ItarqTransfer", "tarqTransfer",
               {"transfer", "consolidate", "xmlHeader", "xmlFooter", "transferMirr"}),
      Declared("ItarqSigns", "tarqSigns",
               {"MakeHash", "SignString", "TestStringSignLocaly", "TestStringSignRemotly"}),
      Declared("ItarqStorage", "tarqStorage",
               {"loadFromFile", "saveToFile", "deleteCloneset", "deleteTable", "setVal",
                "clearForm", "getURL", "getVal", "listCount", "colCount", "find", "findNext",
                "cloneParams", "changeParam", "cloneCount", "cloneNoByParam", "cloneParamByNo",
                "hasData", "Connect", "disconnect", "isChanged", "commit", "rollback",
                "clearCells", "subtotals", "sortList", "addLines", "deleteLines",
                "formatValues", "saveToTextFile", "saveToCSVFile", "addList", "deleteForm",
                "clear", "groupBy", "moveCells", "loadForm", "saveForm", "changeCloneParam"}),
      Declared("ITarqCompare", "TarqCompare", {"ProgressCaption", "Execute", "loadFile"}),
      Declared("ItarqStorageSet", "tarqStorageSet",
               {"Connect", "disconnect", "isChanged", "commit", "rollback", "clear",
                "copyConnection", "getStorage", "delStorage"}),
      Declared("ItarqConsoleProgram", "tarqConsoleProgram",
               {"onFinished", "onOutputLine", "run", "writeln", "toUTF8", "fromUTF8",
                "isRunning"}),
      Declared("ITarqXBRLHelper", "tarqXBRLHelper", {"test", "testInstance", "loadTestsLibrary"}),
      Declared("IXBRLForm", "XBRLForm",
               {"edit", "view", "saveConfiguration", "loadConfiguration", "close", "Caption",
                "AddMenuItem", "onMenuClicked", "registerTaxisEditor", "AddPopupMenuItem",
                "onPopupClicked", "onAfterSave", "MessageBox", "onClose", "getParam",
                "setParam", "XBRLSchema", "XBRLEntity", "XBRLForm", "XBRLInstance",
                "XBRLTransferFrom", "registerConceptDict", "XBRLFormulasLib", "FormKey",
                "FilePlace", "preferencesFile", "addForm", "exportToExcel",
                "addTransferSource"}),
  };
  return library;
}

}  // namespace

// The reference points into a function-local static, so it stays valid for the rest of the program
// and every caller sees the same object.
const TTypeLibrary& TarqReportsLibrary() {
  // Built on first use and never changed: safe to read from any thread.
  static const TTypeLibrary library = MakeLibrary();
  return library;
}

}  // namespace tarq
