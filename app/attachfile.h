// A local file put onto the data place as an attached file: uploaded into
// the data folder under its name, and the instance information updated with
// the file's last change (a file set also lists the name). The main window's
// tree and batch mode attach files alike.
#pragma once

#include <string>

namespace tarq {

class TProxy;

// The local file's last change as date-and-time text; empty when it cannot
// be read.
std::string ModificationTime(const std::string& file);

// Uploads localFile as dataFolder + name. With a set key, name joins the
// set's list "files" (unless the list holds it) and "changed" is set for
// setKey + "\" + name; otherwise "changed" is set for key, when given.
void AttachDataFile(TProxy& facade, const std::string& dataFolder, const std::string& name,
                    const std::string& localFile, const std::string& key,
                    const std::string& setKey);

}  // namespace tarq
