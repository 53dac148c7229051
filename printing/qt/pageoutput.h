// Page files onto Qt surfaces: a picture of one page, and every page onto a
// printer (a PDF file when the printer has an output file).
#pragma once

#include <string>
#include <vector>

#include <QImage>

class QPrinter;

namespace tarq {

// The page file drawn at dpi dots per inch on white.
QImage RenderPageFile(const std::string& path, int dpi);

// Each page file on a page of its own, at the printer's resolution; pages
// wider than high turn the printer's page to landscape.
void PrintPageFiles(const std::vector<std::string>& paths, QPrinter& printer);

}  // namespace tarq
