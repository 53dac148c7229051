// Instance information: free texts per part of the data place (who changed
// it and when, comments, attached files, the configuration version).
#include <algorithm>
#include <map>
#include <vector>

#include "platform/stringlist.h"
#include "xbrlruntime/core/commands.h"
#include "xbrlruntime/core/modelchanges.h"
#include "xbrlruntime/core/sqlitedb.h"
#include "xbrlruntime/core/texts.h"

namespace tarq {

namespace {

// One line per name holding any field: name "=" the asked fields' values
// joined by TAB (a TAB inside a value would shift the later fields, so it
// becomes a blank). The change counts of the models come as one more field
// of the models' names to those who ask for it.
void GetInstanceInfos(TCommand& c) {
  const std::vector<std::string> fields = SplitText(c.In.ReadString(), ',');
  TStringList lines;
  if (auto db = c.OpenForReading()) {
    std::map<std::string, std::map<std::string, std::string>> values;
    TSqlSnapshot snapshot(*db);
    TSqlStatement select(*db, "SELECT name, field, value FROM instance_info ORDER BY name");
    while (select.Step()) values[select.Text(0)][select.Text(1)] = select.Text(2);
    if (std::find(fields.begin(), fields.end(), kFactsChangeField) != fields.end())
      for (const auto& [model, change] : ReadModelChanges(*db))
        values[model][kFactsChangeField] = ModelChangeText(change);
    for (const auto& [name, byField] : values) {
      std::string line = name + "=";
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += '\t';
        auto value = byField.find(fields[i]);
        if (value == byField.end()) continue;
        std::string text = value->second;
        for (char& ch : text)
          if (ch == '\t') ch = ' ';
        line += text;
      }
      lines.Add(line);
    }
  }
  c.Out.WriteStrings(&lines);
}

// An empty value clears the field.
void SetInstanceInfo(TCommand& c) {
  const std::string name = c.In.ReadString();
  const std::string field = c.In.ReadString();
  const std::string value = c.In.ReadString();
  auto db = c.OpenForWriting(true);
  if (value.empty()) {
    TSqlStatement remove(*db, "DELETE FROM instance_info WHERE name = ? AND field = ?");
    remove.Bind(1, name).Bind(2, field).Run();
  } else {
    TSqlStatement upsert(*db,
                         "INSERT INTO instance_info(name, field, value) VALUES (?, ?, ?) "
                         "ON CONFLICT(name, field) DO UPDATE SET value = excluded.value");
    upsert.Bind(1, name).Bind(2, field).Bind(3, value).Run();
  }
}

constexpr TCommandInfo kInstanceInfoCommands[] = {
    {"GET_INSTANCE_INFOS", TPlaceKind::DataFile, GetInstanceInfos},
    {"SET_INSTANCE_INFO", TPlaceKind::DataFile, SetInstanceInfo},
};

}  // namespace

std::span<const TCommandInfo> InstanceInfoCommands() { return kInstanceInfoCommands; }

}  // namespace tarq
