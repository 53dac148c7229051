// The options of the data operations window kept in the settings store from
// one opening to the next: the choices of its support page.
#pragma once

#include <string>

namespace tarq {

class TSettingsStore;

struct TDataOptions {
  bool Outlook = true;  // else "Другой почтовый клиент"
  bool Support = true;
  bool Email = false;
  std::string ReplyTo;
  int TopicIndex = -1;
  bool RisksTestEachTime = false;
};

// "software\morvanel\xbrlReports\dataManage\" + the product prefix.
std::string DataOptionsKey(const std::string& prefix);
// Values not stored keep what options holds.
void ReadDataOptions(const TSettingsStore& store, const std::string& prefix, TDataOptions& options);
void WriteDataOptions(TSettingsStore& store, const std::string& prefix, const TDataOptions& options);

}  // namespace tarq
