// The facts and the form settings of one model between the runtime and a
// report grid.
#include <algorithm>

#include "core/instance.h"
#include "core/progress.h"
#include "platform/exceptions.h"
#include "editor/reportforms.h"
#include "repgrid/repgrid.h"
#include "runtime/facade.h"
#include "runtime/modelsettings.h"

namespace tarq {

bool TEditorReportForms::LoadModelData(TXBRLRepGrid& grid, const std::string& modelKey) {
  const std::string key = modelKey.empty() ? grid.modelId : modelKey;
  TInstance instance;
  Facade().GetXbrl(key, instance, 0, &grid.FixedTaxisValues);
  ShowProgress(2, kProgressVisualising, 0, 0);
  return grid.LoadFacts(instance, false);
}

namespace {

// A command the client refused (stopped after a runtime error, or never
// connected) sent nothing: the save did not happen, and saying so keeps the
// edits from passing for saved.
void CheckSent(TProxy& facade, bool sent, const std::string& modelKey) {
  if (sent && !facade.Server().Disabled() && !facade.Server().HasFatalError()) return;
  std::string reason = facade.GetServerError();
  if (reason.empty()) reason = "Нет связи с XBRL сервером";
  throw Exception("Данные модели " + modelKey + " не сохранены: " + reason);
}

}  // namespace

bool TEditorReportForms::SaveModelData(TXBRLRepGrid& grid, bool checkTaxis,
                                       const TSaveProgress& progress, std::optional<int64_t> from,
                                       TFactsWrite* written) {
  if (checkTaxis && !grid.CheckTaxisValues()) return false;
  TProxy& facade = Facade();
  const int rows = grid.GetMaxRow();
  if (progress) progress(0, rows);
  const int32_t token = facade.DeleteModelFacts(grid.modelId, &grid.FixedTaxisValues, false, from);
  CheckSent(facade, true, grid.modelId);
  // Contexts are numbered across the blocks, in row order.
  int counter = 1;
  for (int start = 1; start <= rows; start += kSaveBlockRows) {
    const int end = start + kSaveBlockRows - 1;
    TInstance instance;
    TWriteVersion version(instance);
    grid.WriteFacts(instance, version.Number(), counter, end, start);
    version.Commit();
    CheckSent(facade, facade.PutModelFacts(grid.modelId, instance, end >= rows, token, written), grid.modelId);
    if (progress) progress(std::min(end, rows), rows);
  }
  grid.CheckTaxisKeyChanges();
  if (progress) progress(0, 0);
  return true;
}

void TEditorReportForms::SaveModelSettings(TXBRLRepGrid& grid) {
  TStringList settings;
  grid.CollectFormSettings(settings);
  WriteModelSettings(Facade(), grid.modelId, settings);
}

}  // namespace tarq
