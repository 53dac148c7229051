/*
 * Implements the bound controls, each reading its value from an XML node through its attribute or
 * tag address and writing it back on save. Each SaveXML here first checks IsControlActive, so a
 * disabled or explicitly hidden control leaves the node untouched. The combo box keeps its stored
 * "value=shown" lines in lines_ and displays only their shown texts. Container bindings pass the
 * node, or the first element matching their tag, to the widget walk, then set their own visibility
 * from XPath tests.
 */
#include "xmls/xmlcontrols.h"

#include "platform/stringlist.h"
#include "xmls/combolines.h"
#include "xmls/xmllistview.h"
#include "xmls/xmllistviewwidget.h"
#include "xmls/xmlvalue.h"

namespace tarq {

// ---- Address ------------------------------------------------------------------

std::string TXMLValueAddress::Read(const TXmlNode& node, const std::string& defaultValue) const {
  return ReadXMLValue(node, xmlAttribute_, defaultValue, xmlTag_);
}

void TXMLValueAddress::Write(const TXmlNode& node, const std::string& value) const {
  WriteXMLValue(node, xmlAttribute_, value, xmlTag_);
}

// ---- Edit, label, list box ----------------------------------------------------

void TXMLEdit::LoadXML(const TXmlNode& node) { setText(QText(Read(node))); }

void TXMLEdit::SaveXML(const TXmlNode& node) {
  if (IsControlActive(this)) Write(node, StdText(text()));
}

// The current text is passed as the default, so the label keeps it when Read falls back to the
// default.
void TXMLLabel::LoadXML(const TXmlNode& node) { setText(QText(Read(node, StdText(text())))); }

void TXMLListBox::LoadXML(const TXmlNode& node) {
  TStringList items;
  // The stored value is comma text, split into one item per entry.
  items.SetCommaText(Read(node));
  clear();
  for (int i = 0; i < items.Count(); ++i) addItem(QText(items[i]));
}

// Items are written as proper comma text, quoted where they hold blanks,
// commas or quotes, so that each comes back whole on the next load.
void TXMLListBox::SaveXML(const TXmlNode& node) {
  if (!IsControlActive(this)) return;
  TStringList items;
  for (int i = 0; i < count(); ++i) items.Add(StdText(item(i)->text()));
  Write(node, items.CommaText());
}

// ---- Check box, radio button ----------------------------------------------------

void TXMLCheckBox::LoadXML(const TXmlNode& node) { setChecked(Read(node) == checkValue_); }

void TXMLCheckBox::SaveXML(const TXmlNode& node) {
  if (IsControlActive(this)) Write(node, isChecked() ? checkValue_ : uncheckValue_);
}

void TXMLRadioButton::LoadXML(const TXmlNode& node) {
  // With checkWhenNodes_ set, the button is checked when that XPath matches anything under node,
  // and the stored value is not consulted.
  const bool checked = !checkWhenNodes_.empty() ? !node.SelectNodes(checkWhenNodes_).empty()
                                                : Read(node) == checkValue_;
  if (checked) {
    setChecked(true);  // the other buttons of the group go off
    return;
  }
  // Qt keeps the checked button of a group from going off by itself; a
  // value that none of the group's buttons stands for leaves them all off.
  const bool exclusive = autoExclusive();
  // Turning auto-exclusivity off for the moment lets setChecked(false) clear this button; the
  // setting is then restored.
  setAutoExclusive(false);
  setChecked(false);
  setAutoExclusive(exclusive);
}

void TXMLRadioButton::SaveXML(const TXmlNode& node) {
  // Only the checked button writes, so the group's value is its checkValue_; a button with neither
  // attribute nor tag writes nothing.
  if (IsControlActive(this) && isChecked() && (!XMLAttribute().empty() || !XMLTag().empty()))
    Write(node, checkValue_);
}

// ---- Combo box ------------------------------------------------------------------

TXMLComboBox::TXMLComboBox(QWidget* parent) : QComboBox(parent) { setEditable(false); }

void TXMLComboBox::SetItems(const std::vector<std::string>& lines) {
  lines_ = lines;
  RebuildVisibleList();
}

void TXMLComboBox::RebuildVisibleList() {
  // Clearing and refilling emit no index-change signals to listeners.
  const QSignalBlocker quiet(this);
  clear();
  for (const std::string& line : lines_) addItem(QText(ComboShownText(line)));
  // No line is selected until SetValue picks one.
  setCurrentIndex(-1);
}

TXMLListViewWidget* TXMLComboBox::XMLListView() const { return listView_.data(); }

void TXMLComboBox::SetXMLListView(TXMLListViewWidget* view) { listView_ = view; }

std::string TXMLComboBox::GetValue() const {
  const int index = currentIndex();
  if (index < 0 || index >= static_cast<int>(lines_.size())) return "";
  return ComboLineValue(lines_[static_cast<size_t>(index)]);
}

void TXMLComboBox::SetValue(const std::string& value) {
  setCurrentIndex(ComboFindValue(lines_, value));
}

void TXMLComboBox::FillFromListView(const TXMLListView& view, const std::string& valPath,
                                    const std::string& displayPath) {
  auto firstText = [](const TXmlNode& element, const std::string& xpath) {
    const TXmlNodeList nodes = element.SelectNodes(xpath);
    return nodes.empty() ? std::string() : nodes.front().Text();
  };
  std::vector<std::string> lines;
  // The empty choice "=" comes first; SaveXML turns its value "=" into an empty string.
  if (listIncludeEmpty_) lines.push_back("=");
  for (int i = 0; i < view.Count(); ++i) {
    const TXmlNode element = view.Item(i).Element();
    // For an element whose valPath gives "7" and whose displayPath gives "Seven", the line is
    // "7=Seven"; with no displayPath it is "7=7".
    lines.push_back(firstText(element, valPath) + "=" +
                    firstText(element, displayPath.empty() ? valPath : displayPath));
  }
  SetItems(lines);
}

void TXMLComboBox::LoadXML(const TXmlNode& node) {
  // A linked list view refills the lines on every load, so the rows it holds at that moment are
  // the ones offered.
  if (listView_ && !listAttrVal_.empty())
    FillFromListView(listView_->Model(), listAttrVal_, listAttrDisplay_);
  RebuildVisibleList();
  // A value that matches no line's name or shown text leaves nothing selected.
  SetValue(Read(node));
}

void TXMLComboBox::SaveXML(const TXmlNode& node) {
  if (!IsControlActive(this)) return;
  const int index = currentIndex();
  std::string value;
  std::string shown;
  if (index >= 0 && index < static_cast<int>(lines_.size())) {
    value = ComboLineValue(lines_[static_cast<size_t>(index)]);
    if (value == "=") value.clear();
    shown = StdText(itemText(index));
  }
  Write(node, value);
  // The shown text also goes to xmlDisplayed_ under the same tag, and is empty when nothing is
  // selected.
  if (!xmlDisplayed_.empty()) WriteXMLValue(node, xmlDisplayed_, shown, XMLTag());
}

// ---- Panel, group box -------------------------------------------------------------

void TXMLContainerBinding::LoadChildren(QWidget* self, const TXmlNode& node) const {
  if (xmlTag_.empty()) {
    LoadControlsXML(node, self);
  } else {
    // Only the first element matching xmlTag_ is used.
    const TXmlNodeList found = node.SelectNodes(xmlTag_);
    // Without the element the children show their empty state, from an
    // element that never joins the document.
    LoadControlsXML(found.empty() ? node.OwnerDocument().CreateElement("temp") : found.front(),
                    self);
  }
  ApplyVisibility(self, node);
}

void TXMLContainerBinding::SaveChildren(QWidget* self, const TXmlNode& node) const {
  if (xmlTag_.empty()) {
    SaveControlsXML(node, self);
  } else {
    // Saving goes into the element FindOrAppendElement returns for the tag, while loading never
    // adds the element.
    SaveControlsXML(FindOrAppendElement(node, xmlTag_), self);
  }
  ApplyVisibility(self, node);
}

void TXMLContainerBinding::ApplyVisibility(QWidget* self, const TXmlNode& node) const {
  if (!xpathShow_.empty()) {
    try {
      self->setVisible(!node.SelectNodes(xpathShow_).empty());
    } catch (const EXmlError&) {
    }
  }
  // This runs after the xpathShow_ test, so when both are set the hide test decides; an XPath that
  // raises EXmlError leaves visibility as it was.
  if (!xpathHide_.empty()) {
    try {
      self->setVisible(node.SelectNodes(xpathHide_).empty());
    } catch (const EXmlError&) {
    }
  }
}

}  // namespace tarq
