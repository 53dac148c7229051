#include "runtime/taxisrelations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/virtfilesystem.h"
#include "runtime/structure.h"
#include "tests/core/scratchfolder.h"
#include "tests/runtime/configfolder.h"

namespace tarq {
namespace {

using Lines = std::vector<std::string>;

class TLog {
 public:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }
  Lines Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  Lines lines_;
};

// A relations thread that spins until it is stopped, so that a thread left
// running shows as one that never saw a stop.
class TFakeRelations : public ITaxisRelations {
 public:
  TFakeRelations(TXmlNode menu, TLog& log, int id) : menu_(std::move(menu)), log_(log), id_(id) {
    thread_ = std::thread([this] {
      while (!stopRequested_) std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    log_.Add("start " + std::to_string(id_));
  }
  ~TFakeRelations() override {
    if (thread_.joinable()) {
      stopRequested_ = true;
      thread_.join();
    }
  }
  void Stop() override {
    ++stops_;
    stopRequested_ = true;
    if (thread_.joinable()) thread_.join();
    log_.Add("stop " + std::to_string(id_));
  }

  const TXmlNode& Menu() const { return menu_; }
  bool Running() const { return thread_.joinable(); }
  int Stops() const { return stops_; }

 private:
  TXmlNode menu_;
  TLog& log_;
  int id_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<int> stops_{0};
  std::thread thread_;
};

class TaxisRelationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    menu_ = document_.DocumentElement().AppendChild(document_.CreateElement("menu"));
  }
  void TearDown() override {
    FreeTaxisRelations();
    SetTaxisRelationsFactory({});
  }

  // Registers a factory that makes fakes numbered from 1 and keeps them all.
  void UseFakes() {
    SetTaxisRelationsFactory([this](const TXmlNode& menu) {
      log_.Add("create");
      std::lock_guard<std::mutex> lock(madeMutex_);
      auto relations =
          std::make_shared<TFakeRelations>(menu, log_, static_cast<int>(made_.size()) + 1);
      made_.push_back(relations);
      return relations;
    });
  }

  std::shared_ptr<TFakeRelations> Current() {
    return std::dynamic_pointer_cast<TFakeRelations>(TaxisRelations());
  }

  TXmlDocument document_{"root"};
  TXmlNode menu_;
  TLog log_;
  std::mutex madeMutex_;
  std::vector<std::shared_ptr<TFakeRelations>> made_;
};

TEST_F(TaxisRelationsTest, StartKeepsOneThreadOnTheMenuAndFreeStopsIt) {
  UseFakes();
  StartTaxisRelations(menu_);
  std::shared_ptr<TFakeRelations> first = Current();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->Menu() == menu_);
  EXPECT_TRUE(first->Running());
  EXPECT_EQ(log_.Take(), (Lines{"create", "start 1"}));

  // A new start lets the old thread go before the new one is made.
  StartTaxisRelations(menu_);
  EXPECT_EQ(log_.Take(), (Lines{"stop 1", "create", "start 2"}));
  EXPECT_FALSE(first->Running());
  EXPECT_NE(Current(), first);

  // A reader that still holds the old object keeps its results, not its thread.
  std::shared_ptr<TFakeRelations> second = Current();
  FreeTaxisRelations();
  FreeTaxisRelations();
  EXPECT_EQ(log_.Take(), (Lines{"stop 2"}));
  EXPECT_FALSE(TaxisRelations());
  EXPECT_FALSE(second->Running());
  EXPECT_EQ(first->Stops(), 1);
  EXPECT_EQ(second->Stops(), 1);
}

TEST_F(TaxisRelationsTest, NoMenuOrNoFactoryMeansNoThread) {
  StartTaxisRelations(menu_);
  EXPECT_FALSE(TaxisRelations());

  UseFakes();
  StartTaxisRelations(menu_);
  ASSERT_TRUE(Current());
  // Without a menu the old thread still goes.
  StartTaxisRelations(TXmlNode());
  EXPECT_FALSE(TaxisRelations());
  EXPECT_EQ(log_.Take(), (Lines{"create", "start 1", "stop 1"}));
}

TEST_F(TaxisRelationsTest, AFailingFactoryLeavesNoThreadBehind) {
  UseFakes();
  StartTaxisRelations(menu_);
  SetTaxisRelationsFactory([](const TXmlNode&) -> std::shared_ptr<ITaxisRelations> {
    throw std::runtime_error("no forms");
  });
  EXPECT_THROW(StartTaxisRelations(menu_), std::runtime_error);
  EXPECT_FALSE(TaxisRelations());
  EXPECT_EQ(made_.at(0)->Stops(), 1);
}

// The façade's thread starts relations while the user interface frees them
// for a change of context: every thread ever made is stopped exactly once
// when the last free is done.
TEST_F(TaxisRelationsTest, StartAndFreeFromTwoThreads) {
  UseFakes();
  std::thread starter([this] {
    for (int i = 0; i < 200; ++i) StartTaxisRelations(menu_);
  });
  for (int i = 0; i < 200; ++i) FreeTaxisRelations();
  starter.join();
  FreeTaxisRelations();
  ASSERT_EQ(made_.size(), 200u);
  for (const auto& relations : made_) {
    EXPECT_EQ(relations->Stops(), 1);
    EXPECT_FALSE(relations->Running());
  }
}

// The configuration frees the process-wide thread before every change of
// context, with no hook set up for it.
TEST_F(TaxisRelationsTest, TheConfigurationFreesItOnAChangeOfContext) {
  CreateVirtFileSystem();
  testing::ScratchFolder scratch;
  TStructure structure(testing::ConfigurationOptions(testing::DemoFolder(), scratch));
  TStructureHooks hooks;
  hooks.Pause = [](int) {};
  structure.SetHooks(hooks);

  UseFakes();
  structure.SetPeriodCaption("2024 год");
  StartTaxisRelations(structure.GetMenu());
  ASSERT_TRUE(Current());
  EXPECT_EQ(Current()->Menu().Name(), "menu");
  log_.Take();

  structure.SetOgrn("1234567890123");
  EXPECT_FALSE(TaxisRelations());
  EXPECT_EQ(log_.Take(), (Lines{"stop 1"}));
}

}  // namespace
}  // namespace tarq
