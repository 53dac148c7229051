// What a printout's tests read back: the page files the printing component
// wrote, printed into a PDF file as the preview saves them, and the text
// and page facts poppler's tools find in it.
#pragma once

#include <gtest/gtest.h>

#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "printing/qt/pageoutput.h"

namespace tarq::testing {

// The text pdftotext reads from a page of file.
inline std::string PdfPageText(const std::string& file, int page) {
  const QString tool = QStandardPaths::findExecutable("pdftotext");
  EXPECT_FALSE(tool.isEmpty()) << "pdftotext (poppler-utils) is missing";
  QProcess process;
  process.start(tool, {"-f", QString::number(page), "-l", QString::number(page), "-layout",
                       QString::fromStdString(file), "-"});
  EXPECT_TRUE(process.waitForFinished(60000));
  return QString::fromUtf8(process.readAllStandardOutput()).toStdString();
}

inline QString PdfInfo(const std::string& file) {
  const QString tool = QStandardPaths::findExecutable("pdfinfo");
  EXPECT_FALSE(tool.isEmpty()) << "pdfinfo (poppler-utils) is missing";
  QProcess process;
  process.start(tool, {QString::fromStdString(file)});
  EXPECT_TRUE(process.waitForFinished(60000));
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The page files of a printout, in page order.
inline std::vector<std::string> PageFiles(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".emf") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The page files printed into a PDF file, as the preview saves them.
inline void PrintToPdf(const std::vector<std::string>& files, const std::string& pdf) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  PrintPageFiles(files, printer);
}

}  // namespace tarq::testing
