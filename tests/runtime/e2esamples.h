// What the end-to-end tests of the runtime layer send and look for: a small
// model and an instance naming the company, streams filled from and read as
// text, lines looked up in answer lists, and a poll for what another thread
// or process does.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "platform/streams.h"
#include "platform/stringlist.h"

namespace tarq::testing {

// A model of one cell: the company's name at the report date.
inline constexpr char kModel[] =
    R"(<fastgrid xmlns:dem="http://www.tarq.example/xbrl/demo">)"
    R"(<styles><style id="1" itype="1"/></styles><cells>)"
    R"(<cell row="1" col="2" style="1" concept="dem:CompanyName" period="@date" pt="instant"/>)"
    R"(</cells></fastgrid>)";

// An instance with the company's name at instant, its fact marked as of
// model (no mark when model is empty).
inline std::string Instance(const std::string& name, const std::string& instant = "2024-12-31",
                            const std::string& model = "F1") {
  const std::string mark = model.empty() ? "" : R"( _addInfo=")" + model + R"(")";
  return R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" )"
         R"(xmlns:dem="http://www.tarq.example/xbrl/demo">)"
         R"(<xbrli:context id="A1"><xbrli:entity><xbrli:identifier scheme="http://www.cbr.ru">)"
         R"(1027700000001</xbrli:identifier></xbrli:entity><xbrli:period>)"
         "<xbrli:instant>" + instant + "</xbrli:instant></xbrli:period></xbrli:context>"
         R"(<dem:CompanyName contextRef="A1")" + mark + ">" + name +
         "</dem:CompanyName></xbrli:xbrl>";
}

inline std::string Text(TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

inline void Fill(TMemoryStream& stream, const std::string& text) {
  stream.Clear();
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

// Each line followed by a bar, to compare a list with one string.
inline std::string PipedLines(const TStringList& list) {
  std::string text;
  for (int i = 0; i < list.Count(); ++i) text += list[i] + "|";
  return text;
}

inline bool Holds(const TStringList& list, const std::string& line) {
  return list.IndexOf(line) >= 0;
}

inline bool HoldsPart(const TStringList& list, const std::string& part) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i].find(part) != std::string::npos) return true;
  return false;
}

// Polls until done() holds; false after the time-out.
template <class F>
bool WaitUntil(F done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace tarq::testing
