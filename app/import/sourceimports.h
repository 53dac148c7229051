// Puts the workbook (".xls", ".xlsx") and XML (".xml") imports in place as
// the import runner's importers of those kinds (app/import/dataimport.h).
#pragma once

#include <string>

namespace tarq {

class TdataImportFrm;
struct TImportTask;

void InstallSourceImports();

// What the runner calls for a task of each kind.
void ImportWorkbookSource(TdataImportFrm& runner, const TImportTask& task, const std::string& model);
void ImportXmlSource(TdataImportFrm& runner, const TImportTask& task, const std::string& model);

}  // namespace tarq
