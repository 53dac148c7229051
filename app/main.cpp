// Entry of the tarqReports program: the process-wide objects started in
// their order, then batch mode for a task file or the windows, then the end
// in reverse order.
#include <QApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/batch/batchlogguard.h"
#include "app/batch/batchstop.h"
#include "app/programentry.h"
#include "core/programfile.h"
#include "app/qt/programwindows.h"
#include "browser/web/webbrowserex.h"
#include "app/import/dataimport.h"
#include "editor/editform.h"
#include "editor/groups/transferdata.h"
#include "grid/qt/qtscreencanvas.h"
#include "platform/qt/qtclipboard.h"
#include "platform/qt/qttranslations.h"
#include "platform/settingsstore.h"
#include "runtime/structure.h"

namespace {

int PrintUsage() {
  std::printf(
      "Usage: tarqReports [--version] [--help] [FILE.task] [CONFIGURATION-FOLDER]\n"
      "  --version  print the program's version\n"
      "  --help     print this text\n"
      "  FILE.task  run the task file without windows (batch mode)\n"
      "Otherwise the main window opens on the configuration the program carries,\n"
      "or on the folder named (absolute, or relative to the program's folder).\n");
  return 0;
}

// What Qt needs to open windows: a display, or a platform chosen.
bool HasDisplay() {
  return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
         qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

int RunProgram(int argc, char** argv, const std::vector<std::string>& arguments) {
  tarq::TProgramOptions options;
  options.Arguments = arguments;
  const int task = tarq::FindBatchTask(arguments);
  std::unique_ptr<tarq::TProgramModules> modules;
  if (task >= 0) {
    // Before the program opens a file of its own: what it holds now was
    // handed to it by whoever started it.
    tarq::NoteHandedFiles();
    // From here on a stop signal ends the run with its line, however early.
    const tarq::TBatchStopSignal stopSignal;
    modules = std::make_unique<tarq::TProgramModules>(options);
    tarq::BatchModeOn = true;
    // Hidden report grids measure their texts; batch mode never asks for a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    tarq::InstallQtScreenCanvas();
    tarq::InstallHiddenReportParts();
    const int code = tarq::RunBatchTask(arguments[task]);
    tarq::FreeDataImport();
    tarq::FreeTransferOptions();
    modules.reset();
    return code;
  }
  std::string startError;
  try {
    modules = std::make_unique<tarq::TProgramModules>(options);
  } catch (const std::exception& e) {
    startError = e.what();
  }
  // Without a display the application could not start: the line on
  // standard error is all there is to say then.
  if (!startError.empty() && !HasDisplay()) {
    std::fprintf(stderr, "tarqReports: %s\n", startError.c_str());
    return 2;
  }
  if (modules != nullptr && !modules->RuntimeError().empty())
    std::fprintf(stderr, "tarqReports: %s\n", modules->RuntimeError().c_str());
  tarq::PrepareWebEngine();
  QApplication application(argc, argv);
  if (tarq::InstallQtTranslations() == nullptr)
    std::fprintf(stderr, "tarqReports: не найдены переводы Qt на русский язык (пакет qt6-translations-l10n)\n");
  if (!startError.empty()) return tarq::ShowStartFailure(startError);
  // Arguments are read by now; file dialogs given no folder start here.
  tarq::UseDocumentsFolder();
  tarq::InstallQtClipboard();
  tarq::TSettingsStore store = tarq::TSettingsStore::User();
  int code = 0;
  {
    tarq::TProgramWindows windows(tarq::Structure(), &store);
    QApplication::setApplicationDisplayName(
        QString::fromStdString(tarq::Structure().GetProgramName()));
    code = windows.Run();
  }
  // The process-wide objects end while the application still exists: the
  // auto-height thread may hold a canvas of its fonts.
  modules.reset();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tarqReports %s\n", TARQ_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) return PrintUsage();
    arguments.emplace_back(argv[i]);
  }
  try {
    const int code = RunProgram(argc, argv, arguments);
    if (!tarq::RestartRequested()) return code;
    const std::string error =
        tarq::ExecProgram(tarq::ProgramFileName(), std::vector<std::string>(argv, argv + argc));
    std::fprintf(stderr, "tarqReports: не удалось перезапустить программу: %s\n", error.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarqReports: %s\n", e.what());
    return 2;
  }
}
