// The polymorphic base for payloads hung on lists and nodes (TStringList
// objects and the like). Holders decide ownership; the base only makes sure a
// payload is destroyed through its real type.
#pragma once

namespace tarq {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;
};

}  // namespace tarq
