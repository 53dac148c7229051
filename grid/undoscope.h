// Scopes of a grid's undo log: a group of records, or logging suspended,
// for as long as the object lives, however the edit inside it ends.
#pragma once

namespace tarq {

template <class TGrid>
class TUndoGroup {
 public:
  explicit TUndoGroup(TGrid& grid) : grid_(grid) { grid_.BeginUndoGroup(); }
  ~TUndoGroup() { grid_.EndUndoGroup(); }
  TUndoGroup(const TUndoGroup&) = delete;
  TUndoGroup& operator=(const TUndoGroup&) = delete;

 private:
  TGrid& grid_;
};

template <class TGrid>
class TUndoSuspension {
 public:
  explicit TUndoSuspension(TGrid& grid) : grid_(grid) { grid_.SuspendUndo(); }
  ~TUndoSuspension() { grid_.ResumeUndo(); }
  TUndoSuspension(const TUndoSuspension&) = delete;
  TUndoSuspension& operator=(const TUndoSuspension&) = delete;

 private:
  TGrid& grid_;
};

}  // namespace tarq
