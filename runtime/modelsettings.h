// The settings of the report models (column widths and positions, row
// positions, disabled cells, formula choices) as two ini files with one
// section per model key: the configuration's defaults, and the user's values
// kept as differences from them. These functions lay the user's values over
// the defaults and store a model's settings back as such differences.
//
// The caller holds the lock that guards both files: read for the first two,
// write for StoreModelSettings.
#pragma once

#include <memory>
#include <string>

#include "runtime/inifile.h"
#include "runtime/modelsettingsfile.h"

namespace tarq {

class TMemIniFile;
class TProxy;
class TStringList;
class TtarqXBRLServer;

// The value of a user line that removes the default of its name.
inline constexpr char kDeletedSetting[] = "<deleted>";

// list := the sections of the user file, then those of the defaults that it
// does not hold. Either file may be null.
void ModelSettingsSections(const TMemIniFile* defaults, const TMemIniFile* user, TStringList& list);

// list := the section's "name=value" lines of the defaults, with the user's
// lines laid over them in order:
// - the value "<deleted>" removes the name;
// - column and row positions (names containing "colPosition#" or
//   "rowPosition#") are the configuration's while there is a defaults file:
//   the user's are taken only without one (configurator mode);
// - a column width (names containing "colWidths#") at least 10 below the
//   default is dropped, so that a column the configuration widened is not
//   kept narrow by an old user value;
// - any other line sets its value.
// Either file may be null.
void OverlayModelSettings(const TMemIniFile* defaults, const TMemIniFile* user,
                          const std::string& section, TStringList& list);

// Makes the user's section of the model hold what list holds, as
// differences from the defaults: a default name that list lacks is added to
// list with the value "<deleted>", and only lines whose value differs from
// the default are kept. Returns whether the user's settings must be written
// back (a value differs from the defaults or from the user's old values).
bool StoreModelSettings(const TMemIniFile* defaults, TMemIniFile& user, const std::string& section,
                        TStringList& list);

// ---- The façade's settings -----------------------------------------------------
// The same on the façade's two files (ModelDefaults, ModelSettings), each
// under the façade's SettingsLock. A file the façade has not opened counts
// as missing.

void GetModelSettingsSections(TProxy& facade, TStringList& list);
void ReadModelSettings(TProxy& facade, const std::string& section, TStringList& list);
// Marks the façade's settings changed when they are, so that its thread
// writes the user's file back. Raises when the façade has no user file
// open (its start-up has not got that far).
void WriteModelSettings(TProxy& facade, const std::string& section, TStringList& list);

// The façade's opener of both files (TFacadeOptions::OpenModelSettings): a
// TLocksIniFile, whose place on a lock server travels through the façade's
// command client.
std::unique_ptr<IModelSettingsFile> OpenModelSettingsFile(TProxy& facade,
                                                          const std::string& fileName,
                                                          TModelSettingsPlace place);

// Visits the entries of an ini file of the data place (the user's dictionary
// files) in file order: a local file, or one on a lock server reached
// through server. Read as ReadIniFile reads a local file. A missing file has
// no entries.
void VisitDataPlaceIniFile(const std::string& fileName, TtarqXBRLServer* server,
                           const TIniVisitor& visit);

}  // namespace tarq
