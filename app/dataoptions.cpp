/*
 * Loads and stores the data-management options as text values under one settings key built from a
 * prefix. Flags are kept as "1" or "0", numbers as decimal text, and each file dialog's place as
 * two values named after the dialog. ReadDataOptions changes only the fields whose value exists,
 * so the caller's defaults stand for anything never written.
 */
#include "app/dataoptions.h"

#include <cstdlib>

#include "platform/settingsstore.h"

namespace tarq {

namespace {

// Only "1" sets the flag; any other stored text clears it, and a missing value leaves it as passed
// in.
void ReadFlag(const TSettingsStore& store, const std::string& key, const char* name, bool& flag) {
  std::string text;
  if (store.ReadValue(key, name, text)) flag = text == "1";
}

void ReadPlace(const TSettingsStore& store, const std::string& key, const std::string& dialog,
               TFileDialogPlace& place) {
  std::string text;
  // atoi gives 0 for text that is not a number.
  if (store.ReadValue(key, dialog + ".FilterIndex", text)) place.FilterIndex = std::atoi(text.c_str());
  if (store.ReadValue(key, dialog + ".InitialDir", text)) place.InitialDir = text;
}

void WritePlace(TSettingsStore& store, const std::string& key, const std::string& dialog,
                const TFileDialogPlace& place) {
  store.WriteValue(key, dialog + ".FilterIndex", std::to_string(place.FilterIndex));
  store.WriteValue(key, dialog + ".InitialDir", place.InitialDir);
}

}  // namespace

// The prefix is appended with no separator, so each prefix names its own key below the fixed path.
std::string DataOptionsKey(const std::string& prefix) {
  return "software\\morvanel\\xbrlReports\\dataManage\\" + prefix;
}

void ReadDataOptions(const TSettingsStore& store, const std::string& prefix, TDataOptions& options) {
  const std::string key = DataOptionsKey(prefix);
  ReadFlag(store, key, "rbOutlook.Checked", options.Outlook);
  ReadFlag(store, key, "cbSupport.Checked", options.Support);
  ReadFlag(store, key, "cbEmail.Checked", options.Email);
  std::string text;
  if (store.ReadValue(key, "eReplyTo.Text", text)) options.ReplyTo = text;
  if (store.ReadValue(key, "emailTopic.ItemIndex", text)) options.TopicIndex = std::atoi(text.c_str());
  ReadFlag(store, key, "tarqRisksVersions.TestEachTime", options.RisksTestEachTime);
  ReadPlace(store, key, "OpenDialog1", options.SupportFiles);
  ReadPlace(store, key, "OpenDialog2", options.XbrlFiles);
}

void WriteDataOptions(TSettingsStore& store, const std::string& prefix, const TDataOptions& options) {
  const std::string key = DataOptionsKey(prefix);
  store.WriteValue(key, "rbOutlook.Checked", options.Outlook ? "1" : "0");
  // Written as the complement of Outlook; reading restores Outlook from rbOutlook alone.
  store.WriteValue(key, "rbOther.Checked", options.Outlook ? "0" : "1");
  store.WriteValue(key, "cbSupport.Checked", options.Support ? "1" : "0");
  store.WriteValue(key, "cbEmail.Checked", options.Email ? "1" : "0");
  store.WriteValue(key, "eReplyTo.Text", options.ReplyTo);
  store.WriteValue(key, "emailTopic.ItemIndex", std::to_string(options.TopicIndex));
  store.WriteValue(key, "tarqRisksVersions.TestEachTime", options.RisksTestEachTime ? "1" : "0");
  // The same dialog names as in ReadDataOptions, so each place is read back from the values
  // written here.
  WritePlace(store, key, "OpenDialog1", options.SupportFiles);
  WritePlace(store, key, "OpenDialog2", options.XbrlFiles);
}

}  // namespace tarq
