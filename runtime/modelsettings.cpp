/*
 * Merges and stores report-model settings kept as two ini files: the defaults and the user's
 * differences from them. The three file-level functions work on TMemIniFile pointers directly. The
 * façade wrappers fetch both files, cast each through IniOf and call those functions under the
 * façade's settings lock: read for sections and overlay, write for store. Store rebuilds the user
 * section and reports whether anything changed, so the façade can mark its settings for
 * write-back.
 */
#include "runtime/modelsettings.h"

#include "core/rlock.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/facade.h"
#include "runtime/locksinifile.h"
#include "runtime/meminifile.h"

namespace tarq {

namespace {

bool IsPositionName(const std::string& name) {
  return name.find("colPosition#") != std::string::npos ||
         name.find("rowPosition#") != std::string::npos;
}

bool IsWidthName(const std::string& name) {
  return name.find("colWidths#") != std::string::npos;
}

// A linear, case-insensitive search, so a default section that differs from a user section only in
// case is not listed twice.
bool HoldsText(const TStringList& list, const std::string& text) {
  for (int i = 0; i < list.Count(); ++i)
    if (AnsiSameText(list[i], text)) return true;
  return false;
}

// The value of name in list, or nothing when list has no line of that name.
bool ValueOf(const TStringList& list, const std::string& name, std::string& value) {
  const int at = list.IndexOfName(name);
  if (at < 0) return false;
  value = list.ValueFromIndex(at);
  return true;
}

// The ini behind one of the façade's files; null for none.
TMemIniFile* IniOf(IModelSettingsFile* file) {
  // A file made by an opener other than TLocksIniFile casts to null and then counts as missing.
  return dynamic_cast<TLocksIniFile*>(file);
}

}  // namespace

void ModelSettingsSections(const TMemIniFile* defaults, const TMemIniFile* user,
                           TStringList& list) {
  list.Clear();
  if (user != nullptr) user->ReadSections(list);
  if (defaults == nullptr) return;
  TStringList shipped;
  defaults->ReadSections(shipped);
  for (int i = 0; i < shipped.Count(); ++i)
    if (!HoldsText(list, shipped[i])) list.Add(shipped[i]);
}

void OverlayModelSettings(const TMemIniFile* defaults, const TMemIniFile* user,
                          const std::string& section, TStringList& list) {
  list.Clear();
  if (defaults != nullptr) defaults->ReadSectionValues(section, list);
  if (user == nullptr) return;
  TStringList lines;
  user->ReadSectionValues(section, lines);
  for (int i = 0; i < lines.Count(); ++i) {
    // A line without '=' has no name and cannot override anything.
    if (lines[i].find('=') == std::string::npos) continue;
    const std::string name = lines.Names(i);
    const std::string value = lines.ValueFromIndex(i);
    if (value == kDeletedSetting) {
      const int at = list.IndexOfName(name);
      if (at >= 0) list.Delete(at);
      continue;
    }
    // Skipping here keeps the default position already in list; without defaults, positions fall
    // through and are set from the user file.
    if (defaults != nullptr && IsPositionName(name)) continue;
    if (IsWidthName(name)) {
      const std::string shipped =
          defaults != nullptr ? defaults->ReadString(section, name, "") : "";
      // Example: with a default of 120, a user value of 110 gives 110 <= 110 and is dropped, while
      // 111 is kept. A missing or non-numeric default counts as 0, so then only widths of -10 or
      // less are dropped.
      if (StrToIntDef(value, 0) <= StrToIntDef(shipped, 0) - 10) continue;
    }
    list.SetValues(name, value);
  }
}

bool StoreModelSettings(const TMemIniFile* defaults, TMemIniFile& user, const std::string& section,
                        TStringList& list) {
  TStringList shipped, old;
  if (defaults != nullptr) defaults->ReadSectionValues(section, shipped);
  user.ReadSectionValues(section, old);

  bool changed = false;
  for (int i = 0; i < shipped.Count(); ++i) {
    const std::string name = shipped.Names(i);
    // A default that the caller removed is recorded as a deletion in list itself, so the caller's
    // list gains these lines too.
    if (name.empty() || list.IndexOfName(name) >= 0) continue;
    list.Add(name + "=" + kDeletedSetting);
    changed = true;
  }
  // Once a deletion has been added, the change is already known. Otherwise any old user line that
  // is missing from list, or that holds another value, marks a change.
  for (int i = 0; i < old.Count() && !changed; ++i) {
    std::string value;
    if (!ValueOf(list, old.Names(i), value) || value != old.ValueFromIndex(i)) changed = true;
  }
  // The section is rebuilt from list alone, so user lines absent from list disappear.
  user.EraseSection(section);
  for (int i = 0; i < list.Count(); ++i) {
    const std::string name = list.Names(i);
    if (name.empty()) continue;
    const std::string value = list.ValueFromIndex(i);
    // Only values that differ from the default are written, and each write counts as a change. A
    // section that still differs from the defaults therefore always asks for write-back.
    if (shipped.Values(name) == value) continue;
    user.WriteString(section, name, value);
    changed = true;
  }
  return changed;
}

// ---- The façade's settings -----------------------------------------------------

void GetModelSettingsSections(TProxy& facade, TStringList& list) {
  TReadHold<TRLock> hold(facade.SettingsLock());
  ModelSettingsSections(IniOf(facade.ModelDefaults()), IniOf(facade.ModelSettings()), list);
}

void ReadModelSettings(TProxy& facade, const std::string& section, TStringList& list) {
  TReadHold<TRLock> hold(facade.SettingsLock());
  OverlayModelSettings(IniOf(facade.ModelDefaults()), IniOf(facade.ModelSettings()), section, list);
}

void WriteModelSettings(TProxy& facade, const std::string& section, TStringList& list) {
  TWriteHold<TRLock> hold(facade.SettingsLock());
  TMemIniFile* user = IniOf(facade.ModelSettings());
  // A store has nowhere to go without a user file, so it raises instead of silently dropping the
  // list.
  if (user == nullptr) throw Exception("Настройки моделей ещё не загружены");
  if (StoreModelSettings(IniOf(facade.ModelDefaults()), *user, section, list))
    facade.SetSettingsChanged(true);
}

// The name tells where the file lives; the place the façade gives agrees.
std::unique_ptr<IModelSettingsFile> OpenModelSettingsFile(TProxy& facade,
                                                          const std::string& fileName,
                                                          TModelSettingsPlace /*place*/) {
  // The place argument is unused; TLocksIniFile is given the file name and the façade's server.
  return std::make_unique<TLocksIniFile>(fileName, &facade.Server());
}

void VisitDataPlaceIniFile(const std::string& fileName, TtarqXBRLServer* server,
                           const TIniVisitor& visit) {
  VisitIniFile(TLocksIniFile(fileName, server), visit);
}

}  // namespace tarq
