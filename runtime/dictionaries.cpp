/*
 * Holds the two process-wide dictionary trees; creating keeps a tree that already exists, so a
 * repeated call loses no contents, and freeing leaves both null.
 */
#include "runtime/dictionaries.h"

#include <memory>

namespace tarq {

namespace {

std::unique_ptr<TMHashTree> values;
std::unique_ptr<TMHashTree> keys;

}  // namespace

void CreateDictionaries() {
  if (!values) values = std::make_unique<TMHashTree>();
  if (!keys) keys = std::make_unique<TMHashTree>();
}

void FreeDictionaries() {
  values.reset();
  keys.reset();
}

TMHashTree* Dictionaries() {
  return values.get();
}

TMHashTree* DictionaryKeys() {
  return keys.get();
}

}  // namespace tarq
