// Small .xlsx workbooks made in the tests themselves: the parts a reader
// needs around sheets whose XML the test gives.
#pragma once

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/streams.h"
#include "tests/platform/tempdir.h"

namespace tarq::test {

// An .xlsx archive of the given parts, written with libzip.
inline std::string MakeXlsx(const std::vector<std::pair<std::string, std::string>>& parts) {
  TempDir dir;
  const std::string path = dir.File("book.xlsx");
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const auto& [name, body] : parts) {
    zip_source_t* src = zip_source_buffer(zip, body.data(), body.size(), 0);
    zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8);
  }
  zip_close(zip);
  TMemoryStream ms;
  ms.LoadFromFile(path);
  return std::string(static_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
}

struct TXlsxSheet {
  std::string Name;
  std::string Part;  // below xl/, as the workbook's relationship names it
  // What goes inside the worksheet element; several sheets may name one
  // part, whose body the first of them gives.
  std::string Body;
};

// A workbook of the sheets, with a shared string table when one is given
// (the si elements).
inline std::string XlsxBook(const std::vector<TXlsxSheet>& sheets,
                            const std::string& sharedStrings = "") {
  const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::string list, rels;
  std::vector<std::pair<std::string, std::string>> parts = {
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"r1\" Type=\"" +
           ns + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"}};
  std::vector<std::string> written;
  for (size_t i = 0; i < sheets.size(); ++i) {
    const std::string id = "rId" + std::to_string(i + 1);
    list += "<sheet name=\"" + sheets[i].Name + "\" sheetId=\"" + std::to_string(i + 1) +
            "\" r:id=\"" + id + "\"/>";
    rels += "<Relationship Id=\"" + id + "\" Type=\"" + ns + "worksheet\" Target=\"" +
            sheets[i].Part + "\"/>";
    bool seen = false;
    for (const std::string& part : written) seen = seen || part == sheets[i].Part;
    if (seen) continue;
    written.push_back(sheets[i].Part);
    parts.push_back(
        {"xl/" + sheets[i].Part,
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
             sheets[i].Body + "</worksheet>"});
  }
  if (!sharedStrings.empty()) {
    rels +=
        "<Relationship Id=\"rIdS\" Type=\"" + ns + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    parts.push_back({"xl/sharedStrings.xml",
                     "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                         sharedStrings + "</sst>"});
  }
  parts.push_back({"xl/workbook.xml",
                   "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                   "xmlns:r=\"" +
                       ns.substr(0, ns.size() - 1) + "\"><sheets>" + list +
                       "</sheets></workbook>"});
  parts.push_back(
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           rels + "</Relationships>"});
  return MakeXlsx(parts);
}

inline std::string MinimalXlsx(const std::string& sheetBody) {
  return XlsxBook({{"S", "worksheets/sheet1.xml", sheetBody}});
}

}  // namespace tarq::test
