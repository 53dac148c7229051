// A local file put onto the data place as an attached file: uploaded into
// the data folder under its name, and the instance information updated with
// the file's last change (a file set also lists the name). The main window's
// tree and batch mode attach files alike.
//
// A set's list "files" is its members' names joined by ",", as every data
// place has always held it. Names are compared whole, never searched for in
// the text, and a name holding "," is refused: the list could not tell it
// from two names, nor other programs on the same data place.
#pragma once

#include <string>
#include <vector>

namespace tarq {

class TProxy;

// The local file's last change as date-and-time text; empty when it cannot
// be read.
std::string ModificationTime(const std::string& file);

// The names of a set's list, empty items kept as the list has them.
std::vector<std::string> FileSetItems(const std::string& list);
// The list with name added at its end, unless an item equals it.
std::string FileSetWith(const std::string& list, const std::string& name);
// The list without every item equal to name.
std::string FileSetWithout(const std::string& list, const std::string& name);
// Why name cannot join a set's list; empty when it can.
std::string FileSetNameRefusal(const std::string& name);

// Uploads localFile as dataFolder + name. With a set key, name joins the
// set's list "files" (unless an item equals it) and "changed" is set for
// setKey + "\" + name; otherwise "changed" is set for key, when given.
// Raises, before anything is uploaded, for a set member's name the list
// cannot hold.
void AttachDataFile(TProxy& facade, const std::string& dataFolder, const std::string& name,
                    const std::string& localFile, const std::string& key,
                    const std::string& setKey);

// Takes an attached file off the data place as the tree's "Убрать файл"
// does: the file of key is deleted, and its date and description cleared.
void RemoveAttachedFile(TProxy& facade, const std::string& file, const std::string& key);
// Takes name off the set setKey: its file is deleted when it is there (a
// member whose file is gone still leaves the list), its date and description
// cleared, and the set's list as stored now loses it.
void RemoveSetMember(TProxy& facade, const std::string& dataFolder, const std::string& setKey,
                     const std::string& name);

}  // namespace tarq
