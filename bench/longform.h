// A long form as a balance sheet has it, generated: each row a caption, a
// row code and two RUB amounts (this year's end and last year's).
#pragma once

#include <string>

namespace tarq::bench {

inline std::string LongFormXml(int rows) {
  std::string xml =
      "<fastgrid from_col=\"1\" to_col=\"4\" from_row=\"1\" to_row=\"" + std::to_string(rows) +
      "\" xmlns:dem=\"http://www.tarq.example/xbrl/demo\">\r\n<styles>\r\n"
      "<style id=\"1\" itype=\"8\"/>\r\n<style id=\"2\" itype=\"2\" unit=\"RUB\"/>\r\n</styles>\r\n"
      "<cols>\r\n<col id=\"1\" width=\"300\"/>\r\n<col id=\"3\" width=\"140\"/>\r\n"
      "<col id=\"4\" width=\"140\"/>\r\n</cols>\r\n<rows>\r\n";
  for (int r = 1; r <= rows; ++r)
    xml += "<row id=\"" + std::to_string(r) + "\" prefix=\"" + std::to_string(r * 10) + "\"/>\r\n";
  xml += "</rows>\r\n<cells>\r\n";
  for (int r = 1; r <= rows; ++r) {
    const std::string row = std::to_string(r);
    xml += "<cell row=\"" + row + "\" col=\"1\">Показатель " + row + "</cell>\r\n";
    xml += "<cell row=\"" + row + "\" col=\"2\" style=\"1\" pt=\"duration\"/>\r\n";
    xml += "<cell row=\"" + row + "\" col=\"3\" style=\"2\" concept=\"dem:Item" + row +
           "\" period=\"@date\" pt=\"instant\"/>\r\n";
    xml += "<cell row=\"" + row + "\" col=\"4\" style=\"2\" concept=\"dem:Item" + row +
           "\" period=\"@pye\" pt=\"instant\"/>\r\n";
  }
  return xml + "</cells>\r\n</fastgrid>\r\n";
}

}  // namespace tarq::bench
