// xlrd, an independent reader of .xls files, prints what it finds in a
// workbook, one line each: "S name" for a sheet, then "N row col value" and
// "T row col text" for every cell with a value, "M rlo rhi clo chi" for each
// merged area (0-based, the ends exclusive), "H col" for each hidden column
// and "F format" for the number format of the cell (2, 1). Texts are JSON,
// numbers as Python's repr writes them. The tests build the same lines from
// what they wrote and compare. With "--sheets" after the file it prints the
// sheets and their cells alone, texts trimmed and blank ones left out.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/streams.h"

namespace tarq::test {

inline constexpr char kXlrdScript[] = R"PY(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheets_only = "--sheets" in sys.argv[2:]
for sheet in book.sheets():
    print("S", json.dumps(sheet.name, ensure_ascii=False))
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_NUMBER:
                print("N", r, c, repr(cell.value))
            elif cell.ctype == xlrd.XL_CELL_TEXT:
                text = cell.value.strip() if sheets_only else cell.value
                if text or not sheets_only:
                    print("T", r, c, json.dumps(text, ensure_ascii=False))
    if sheets_only:
        continue
    for area in sorted(sheet.merged_cells):
        print("M", *area)
    for c, info in sorted(sheet.colinfo_map.items()):
        if info.hidden:
            print("H", c)
    if sheet.nrows > 2 and sheet.ncols > 1:
        xf = book.xf_list[sheet.cell_xf_index(2, 1)]
        print("F", json.dumps(book.format_map[xf.format_key].format_str))
)PY";

// What the xlrd script text prints for file (and options, given after it);
// the script is written to script first. Fails the test when xlrd cannot
// read the file or is missing.
inline std::string RunXlrdScript(const std::string& text, const std::string& file, const std::string& script,
                                 const std::string& options = {}) {
  {
    TFileStream out(script, fmCreate);
    out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  }
  FILE* pipe = ::popen(("PYTHONIOENCODING=utf-8 /usr/bin/python3 '" + script + "' '" + file + "' " + options + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot start python3";
    return {};
  }
  std::string printed;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) printed.append(buf, n);
  EXPECT_EQ(::pclose(pipe), 0) << "python3-xlrd is needed (scripts/deps.sh installs it):\n" << printed;
  return printed;
}

// What kXlrdScript prints for file.
inline std::string XlrdDump(const std::string& file, const std::string& script) {
  return RunXlrdScript(kXlrdScript, file, script);
}

// A number as Python's repr writes it (the shortest text that reads back).
inline std::string PythonNumber(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  std::string s = buf;
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::stod(buf) == v) {
      s = buf;
      break;
    }
  }
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  if (s.find('e') != std::string::npos) {
    // Python writes 1e9 as 1000000000.0.
    std::snprintf(buf, sizeof buf, "%.1f", v);
    s = buf;
  }
  return s;
}

// A text as json.dumps writes it with ensure_ascii off.
inline std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out + "\"";
}

}  // namespace tarq::test
