// The options of the data operations window kept in the settings store from
// one opening to the next: the choices of its support page and where its
// two file dialogs were left.
#pragma once

#include <string>

namespace tarq {

class TSettingsStore;

// A file dialog's filter (1-based, as the filter list counts) and folder.
struct TFileDialogPlace {
  int FilterIndex = 1;
  std::string InitialDir;  // empty: the working folder
  friend bool operator==(const TFileDialogPlace&, const TFileDialogPlace&) = default;
};

struct TDataOptions {
  bool Outlook = true;  // else "Другой почтовый клиент"
  bool Support = true;
  bool Email = false;
  std::string ReplyTo;
  int TopicIndex = -1;
  bool RisksTestEachTime = false;
  TFileDialogPlace SupportFiles;  // the support page's "+"
  TFileDialogPlace XbrlFiles;     // the transfer page's XBRL file
};

// "software\morvanel\xbrlReports\dataManage\" + the product prefix.
std::string DataOptionsKey(const std::string& prefix);
// Values not stored keep what options holds.
void ReadDataOptions(const TSettingsStore& store, const std::string& prefix, TDataOptions& options);
void WriteDataOptions(TSettingsStore& store, const std::string& prefix, const TDataOptions& options);

}  // namespace tarq
