// A printed object for producer tests.
#pragma once

#include <string>
#include <vector>

#include "printing/fastpages.h"

namespace tarq {

// Prints pages of its own page size, each taking heights[i] of it, and
// writes its name and page on each.
class TFakeObject : public IPrintingObject {
 public:
  TFakeObject(std::string name, std::vector<int> heights, TPoint size = {1000, 1400})
      : name_(std::move(name)), heights_(std::move(heights)), size_(size) {}
  TPoint GetPageSize() override { return size_; }
  TPrintOptions* BeginPrint(TPrintOptions* options, int topRowHeight) override {
    topRows.push_back(topRowHeight);
    top_ = topRowHeight;
    jobs.push_back(options);
    return options ? options : &own_;
  }
  void EndPrint(TPrintOptions*) override { ++ended; }
  bool PrintPage(int pageNo, TCanvas& canvas, TPrintOptions*, int& height) override {
    if (next_ >= heights_.size()) return false;
    canvas.SetFont(TCanvasFont{"DejaVu Sans", -40});
    canvas.TextOut(10, top_ + 10, name_ + " " + std::to_string(next_ + 1), nullptr);
    printedOn.push_back(pageNo);
    height = top_ + heights_[next_++];
    top_ = 0;
    return true;
  }
  std::vector<int> topRows;
  std::vector<int> printedOn;
  std::vector<TPrintOptions*> jobs;
  int ended = 0;

 private:
  std::string name_;
  std::vector<int> heights_;
  TPoint size_;
  size_t next_ = 0;
  int top_ = 0;
  TPrintOptions own_;
};

}  // namespace tarq
