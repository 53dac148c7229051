// A stand-in for the risk module tarqRisks: started with the settings file
// of a period folder (and "--no-results" first to write no results), it
// reports what it was given, copies the period's data/data.xbrl to
// results/data.xbrl and ends its output with a piece that has no line end.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  bool results = true;
  int next = 1;
  if (next < argc && std::string(argv[next]) == "--no-results") {
    results = false;
    ++next;
  }
  if (next >= argc) {
    std::cout << "Не указан файл настроек" << std::endl;
    return 2;
  }
  const fs::path settings = argv[next];
  std::ifstream in(settings, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fs::path period = settings.parent_path();
  const fs::path data = period / "data" / "data.xbrl";
  std::cout << "Настройки: " << settings.string() << "\n";
  std::cout << "Рабочая папка: " << fs::current_path().string() << "\n";
  std::cout << "Размер настроек: " << text.size() << "\n";
  if (!fs::exists(data)) {
    std::cout << "Нет файла данных " << data.string() << std::endl;
    return 3;
  }
  std::cout << "Данные: " << fs::file_size(data) << " байт" << std::endl;
  if (results) {
    fs::create_directories(period / "results");
    fs::copy_file(data, period / "results" / "data.xbrl", fs::copy_options::overwrite_existing);
  }
  std::cout << "Расчет окончен. " << std::flush;
  std::cout << "Конец";
  return 0;
}
