// XML import templates: the options file of the configuration, read from disk
// or from the data place's storage (in configurator mode the stored models
// laid over the disk's; the two texts are split at "\x01"), and the template
// tree the data import follows, built from it. A damaged file reads as no
// templates; whatever is read builds a tree.
#include <cstdlib>
#include <string>
#include <utility>

#include "app/import/xmlimporttemplates.h"
#include "core/hashtree.h"
#include "fuzz/fuzzinput.h"
#include "platform/exceptions.h"

namespace {

// The options file's places as the selector's bits choose them: configurator
// mode, a data place on a lock server, a file on disk.
class TPlace : public tarq::IXMLImportOptionsPlace {
 public:
  TPlace(uint8_t bits, std::string disk, std::string storage)
      : bits_(bits), disk_(std::move(disk)), storage_(std::move(storage)) {}
  bool ConfiguratorMode() const override { return (bits_ & 1) != 0; }
  bool OnLockServer() const override { return (bits_ & 2) != 0; }
  bool ReadDisk(std::string& text) override {
    if ((bits_ & 4) != 0) text = disk_;
    return (bits_ & 4) != 0;
  }
  std::string ReadStorage() override { return storage_; }
  void WriteDisk(const std::string&) override { std::abort(); }
  void WriteStorage(const std::string&) override { std::abort(); }

 private:
  uint8_t bits_;
  std::string disk_, storage_;
};

size_t CountNodes(tarq::THashTree* tree, int depth) {
  if (tree == nullptr || depth > 64) return 0;
  size_t count = 0;
  tree->ForEach([&](tarq::THashNode& node, bool&) {
    count += 1 + CountNodes(node.GetChildren(), depth + 1);
  });
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  const uint8_t selector = fuzz::TakeSelector(data, size);
  const fuzz::TSplitInput input = fuzz::SplitAtMark(fuzz::Text(data, size));
  // Without a second text the disk holds the first.
  TPlace place(input.Second ? selector : selector | 4, std::string(input.First),
               std::string(input.Second.value_or(input.First)));
  try {
    const TXmlDocument options = LoadXMLImportOptions(place);
    if (!options.DocumentElement()) std::abort();  // even no templates have their root
    THashTree tree;
    BuildXMLImportTemplates(options, tree);
    CountNodes(&tree, 0);
  } catch (const Exception&) {
  }
  return 0;
}
