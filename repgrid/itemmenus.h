// The popup menus of open-axis items as data: the report grid fills and
// enables them, a window shows one when the grid asks and hands the chosen
// item back. A separator is an item whose caption is "-".
#pragma once

#include <string>
#include <vector>

namespace tarq {

struct TItemMenuItem {
  std::string Caption;
  // The item command; the collapse item carries the item's first row.
  int Tag = 0;
  // As the menus show it ("CTRL+INS"); empty for none.
  std::string ShortCut;
  bool Enabled = true;
  bool Visible = true;
  // The collapse and expansion item rather than a command.
  bool Collapse = false;

  bool IsSeparator() const { return Caption == "-"; }
};

struct TItemMenu {
  std::vector<TItemMenuItem> Items;
  // Columns' menu, else rows'.
  bool Columns = false;
};

}  // namespace tarq
