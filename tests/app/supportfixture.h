// What the support page's tests share: services over files on disk and a
// configuration context whose files live in a scratch folder.
#pragma once

#include <filesystem>
#include <string>

#include "app/services/supportrequest.h"
#include "tests/plugins/packagefiles.h"

namespace tarq::testing {

// The storage layer as plain files; the server folder a plain folder.
inline TSupportServices LocalSupportServices() {
  TSupportServices services;
  services.FileExists = [](const std::string& file) { return std::filesystem::exists(file); };
  services.ReadFile = [](const std::string& file, std::string& data) {
    if (!std::filesystem::is_regular_file(file)) return false;
    data += test::ReadAll(file);
    return true;
  };
  services.PutFile = [](const std::string& local, const std::string& remote) {
    std::filesystem::copy_file(local, remote);
    return true;
  };
  services.IsOnline = [] { return true; };
  return services;
}

// The demo's organisation and period with the data place under root; the
// configuration and the data file are written.
inline TSupportContext ScratchSupportContext(const std::string& root, const std::string& dataFolder) {
  TSupportContext context;
  context.Prefix = "demo";
  context.Ogrn = "1027700000001";
  context.PeriodValue = "2025-03-31";
  context.Version = "3.1";
  context.StructureFile = root + "/config/structure.xml";
  context.DataFolder = root + dataFolder;
  context.DataFile = context.DataFolder + "data.xbrldb";
  context.PreferencesFolder = root + "/data/preferences";
  context.SupportUrl = "https://support.example/requests";
  test::WriteAll(context.StructureFile, "<root/>");
  std::filesystem::create_directories(root + "/server");
  return context;
}

}  // namespace tarq::testing
