// The dictionary registry: identifiers matched without case, kept in order of
// first registration, references held while registered, and several threads
// registering and looking up at once.
#include "grid/dictionary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/exceptions.h"
#include "platform/stringlist.h"

namespace tarq {
namespace {

// Test dictionary that answers every check by adding the key to fields and fills a list with "1="
// plus its name, so a result shows which dictionary answered. The optional counter lets a test
// watch when the registry lets go of its last reference.
class TListDictionary : public IFastDictionary {
 public:
  explicit TListDictionary(std::string name, int* freed = nullptr) : name(std::move(name)), freed_(freed) {}
  ~TListDictionary() override {
    // Only counted when a counter was given; a null pointer leaves destruction unobserved.
    if (freed_) ++*freed_;
  }
  // Adds the key unchanged, so the plain form's answers can be told from the filtered form's
  // key@filter entries.
  bool CheckValue(const std::string&, int, bool, TStringList& fields, const std::string& key) override {
    fields.Add(key);
    return true;
  }
  bool SelectValue(const std::string&, int, const std::string&, std::string&) override { return false; }
  void FillList(const std::string&, int, TStringList& list) override { list.Add("1=" + name); }
  void Reset() override {}

  std::string name;

 private:
  int* freed_;
};

// One that also takes a filter.
class TFilteredDictionary : public TListDictionary, public IFastDictionaryEx {
 public:
  // Registered without a counter, so its lifetime is not observed.
  TFilteredDictionary() : TListDictionary("filtered") {}
  bool CheckValueEx(const std::string&, int, bool, TStringList& fields, const std::string& key,
                    const std::string& filter) override {
    // Key 01 with a filter becomes 01@ followed by that filter, which shows that the filtered
    // entry point was reached.
    fields.Add(key + "@" + filter);
    return true;
  }
  bool SelectValueEx(const std::string&, int, const std::string&, std::string&, const std::string&) override {
    return false;
  }
  void FillListEx(const std::string&, int, TStringList&, const std::string&) override {}
};

TEST(DictionaryRegistryTest, IdentifiersMatchWithoutCaseAndKeepTheirPlace) {
  TDictionaryRegistry registry;
  auto first = std::make_shared<TListDictionary>("first");
  auto second = std::make_shared<TListDictionary>("second");
  auto third = std::make_shared<TListDictionary>("third");
  registry.Register("Валюты", first);
  registry.Register("opf", second);
  // The same identifier in capitals replaces the dictionary, not the
  // identifier or its place.
  registry.Register("ВАЛЮТЫ", third);
  EXPECT_EQ(registry.Find("валюты"), third);
  EXPECT_EQ(registry.Find("OPF"), second);
  // Ids keeps the spelling and place from the first registration. The capitalised replacement
  // matched the existing entry, so there are still two entries, not three.
  EXPECT_EQ(registry.Ids(), (std::vector<std::string>{"Валюты", "opf"}));
  // Ё is a letter of its own, not Е.
  registry.Register("ёлка", first);
  EXPECT_EQ(registry.Find("елка"), nullptr);
  EXPECT_EQ(registry.Find("ЁЛКА"), first);

  // Removing an identifier never registered changes nothing: the three entries stay.
  registry.Unregister("never registered");
  EXPECT_EQ(registry.Ids().size(), 3u);
  registry.Unregister("OPF");
  EXPECT_EQ(registry.Find("opf"), nullptr);
  EXPECT_EQ(registry.Ids(), (std::vector<std::string>{"Валюты", "ёлка"}));
}

TEST(DictionaryRegistryTest, TheRegistryKeepsADictionaryAliveWhileRegistered) {
  int freed = 0;
  {
    TDictionaryRegistry registry;
    registry.Register("a", std::make_shared<TListDictionary>("a", &freed));
    registry.Register("b", std::make_shared<TListDictionary>("b", &freed));
    EXPECT_EQ(freed, 0);
    // "A" matches "a" without case, so the replaced dictionary loses the registry's only reference
    // and is destroyed at once.
    registry.Register("A", std::make_shared<TListDictionary>("a2", &freed));
    EXPECT_EQ(freed, 1);  // the replaced one
    registry.Unregister("b");
    EXPECT_EQ(freed, 2);
  }
  EXPECT_EQ(freed, 3);  // the rest with the registry
}

TEST(DictionaryRegistryTest, AComponentIsSharedByItsNotedOwnerAndRemovesOnlyItsOwnEntry) {
  TDictionaryRegistry registry;
  auto forwarder = std::make_shared<TListDictionary>("forwarder");
  int freed = 0;
  auto component = std::make_shared<TListDictionary>("component", &freed);
  registry.Register("ax.taxis", forwarder);
  EXPECT_EQ(registry.SharedOwner("ax.taxis"), nullptr);
  // The owner is noted under an identifier matched without case. A note under an identifier that
  // was never registered is dropped, so SharedOwner gives null for it.
  registry.ShareOwner("AX.TAXIS", component);
  registry.ShareOwner("never registered", component);
  EXPECT_EQ(registry.SharedOwner("ax.taxis"), component);
  EXPECT_EQ(registry.SharedOwner("never registered"), nullptr);
  // The registry does not keep the component alive.
  component.reset();
  // Resetting the test's pointer frees the component at once, which shows the note held no strong
  // reference; the registered forwarder is untouched.
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(registry.SharedOwner("ax.taxis"), nullptr);
  EXPECT_EQ(registry.Find("ax.taxis"), forwarder);

  // A registration made since under the identifier stays when the one
  // before removes itself; its own removal takes it, and a new
  // registration forgets the noted owner.
  auto later = std::make_shared<TListDictionary>("later");
  registry.Register("ax.taxis", later);
  // Unregistering with a pointer removes the entry only when that pointer is the one registered
  // now, so later survives.
  registry.Unregister("ax.taxis", forwarder.get());
  EXPECT_EQ(registry.Find("ax.taxis"), later);
  auto owner = std::make_shared<TListDictionary>("owner");
  registry.ShareOwner("ax.taxis", owner);
  // Re-registering clears the owner noted just before it.
  registry.Register("ax.taxis", forwarder);
  EXPECT_EQ(registry.SharedOwner("ax.taxis"), nullptr);
  registry.Unregister("ax.taxis", forwarder.get());
  EXPECT_EQ(registry.Find("ax.taxis"), nullptr);
}

TEST(DictionaryRegistryTest, TheProcessRegistryFindsAndAsksForTheFilteredForm) {
  // Seeded with a non-null value to show that a failed lookup clears the out-parameter instead of
  // leaving the old value.
  std::shared_ptr<IFastDictionary> found = std::make_shared<TListDictionary>("stale");
  // Before start-up nothing is found and registering is refused.
  EXPECT_FALSE(FindDictionary("x", found));
  EXPECT_EQ(found, nullptr);
  EXPECT_THROW(RegisterDictionary("x", std::make_shared<TListDictionary>("x")), Exception);
  UnregisterDictionary("x");

  CreateDictionaryRegistry();
  RegisterDictionary("Plain", std::make_shared<TListDictionary>("plain"));
  RegisterDictionary("Filtered", std::make_shared<TFilteredDictionary>());
  found = std::make_shared<TListDictionary>("stale");
  EXPECT_FALSE(FindDictionary("unknown", found));
  EXPECT_EQ(found, nullptr);

  ASSERT_TRUE(FindDictionary("filtered", found));
  TStringList fields;
  // The filtered entry point is reached only through this cast; a plain dictionary gives null
  // here.
  auto* filtered = dynamic_cast<IFastDictionaryEx*>(found.get());
  ASSERT_NE(filtered, nullptr);
  EXPECT_TRUE(filtered->CheckValueEx("Filtered", 1, false, fields, "01", "2024-12-31"));
  ASSERT_TRUE(FindDictionary("PLAIN", found));
  EXPECT_EQ(dynamic_cast<IFastDictionaryEx*>(found.get()), nullptr);
  EXPECT_TRUE(found->CheckValue("Plain", 1, false, fields, "02"));
  // Both answers go into the same list in call order: the filtered key@filter first, the plain key
  // second.
  EXPECT_EQ(fields.Count(), 2);
  EXPECT_EQ(fields[0], "01@2024-12-31");
  EXPECT_EQ(fields[1], "02");

  FreeDictionaryRegistry();
  // Once freed, the process registry behaves as it did before start-up.
  EXPECT_FALSE(FindDictionary("plain", found));
  // A component freed after the end unregisters quietly.
  UnregisterDictionary("plain");
}

// Four threads register, look up and unregister at the same time while one shared entry stays.
// Each thread's identifiers carry its own number, so no thread removes another's entry.
TEST(DictionaryRegistryTest, ThreadsRegisterAndLookUpAtOnce) {
  TDictionaryRegistry registry;
  auto shared = std::make_shared<TListDictionary>("shared");
  registry.Register("shared", shared);
  std::atomic<int> misses{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // Cycles through 20 identifiers per thread, so each one is registered and removed 25
        // times.
        const std::string id = "d" + std::to_string(t) + "_" + std::to_string(i % 20);
        registry.Register(id, std::make_shared<TListDictionary>(id));
        // Looked up in capitals, so a miss would mean the case-free match failed under contention.
        if (registry.Find("SHARED") != shared) ++misses;
        if (!registry.Find(id)) ++misses;
        registry.Unregister(id);
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(misses.load(), 0);
  // Every registration in the threads is followed by its removal, so only the entry made before
  // them remains.
  EXPECT_EQ(registry.Ids(), (std::vector<std::string>{"shared"}));
}

}  // namespace
}  // namespace tarq
