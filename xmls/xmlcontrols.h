// The simple bound controls of the dialogs: edit, label, list box, check box,
// radio button, combo box, panel and group box. Each is the Qt widget plus
// the binding: it loads its value from the element handed to LoadXML and, while
// it is active (IsControlActive), writes it back in SaveXML. They keep no XML
// between calls.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <string>
#include <vector>

#include "xmls/xmlbound.h"

namespace tarq {

class TXMLListView;
class TXMLListViewWidget;

// Where a control's value lives: XMLTag, an optional XPath of a child element
// (empty: the element handed in), and XMLAttribute, an attribute name with or
// without "@" (empty: the element's text).
class TXMLValueAddress {
 public:
  const std::string& XMLTag() const { return xmlTag_; }
  void SetXMLTag(const std::string& tag) { xmlTag_ = tag; }
  const std::string& XMLAttribute() const { return xmlAttribute_; }
  void SetXMLAttribute(const std::string& attribute) { xmlAttribute_ = attribute; }

 protected:
  std::string Read(const TXmlNode& node, const std::string& defaultValue = {}) const;
  void Write(const TXmlNode& node, const std::string& value) const;

 private:
  std::string xmlTag_;
  std::string xmlAttribute_;
};

class TXMLEdit : public QLineEdit, public IXMLBoundControl, public TXMLValueAddress {
  Q_OBJECT
 public:
  explicit TXMLEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
  void LoadXML(const TXmlNode& node) override;
  void SaveXML(const TXmlNode& node) override;
};

// Shows a value and writes nothing; without an address it keeps its text.
class TXMLLabel : public QLabel, public IXMLBoundControl, public TXMLValueAddress {
  Q_OBJECT
 public:
  explicit TXMLLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  void LoadXML(const TXmlNode& node) override;
  void SaveXML(const TXmlNode&) override {}
};

// Its items are the value read as comma text: blanks and commas part items,
// double quotes group them.
class TXMLListBox : public QListWidget, public IXMLBoundControl, public TXMLValueAddress {
  Q_OBJECT
 public:
  explicit TXMLListBox(QWidget* parent = nullptr) : QListWidget(parent) {}
  void LoadXML(const TXmlNode& node) override;
  void SaveXML(const TXmlNode& node) override;
};

class TXMLCheckBox : public QCheckBox, public IXMLBoundControl, public TXMLValueAddress {
  Q_OBJECT
 public:
  explicit TXMLCheckBox(QWidget* parent = nullptr) : QCheckBox(parent) {}
  const std::string& CheckValue() const { return checkValue_; }
  void SetCheckValue(const std::string& value) { checkValue_ = value; }
  const std::string& UncheckValue() const { return uncheckValue_; }
  void SetUncheckValue(const std::string& value) { uncheckValue_ = value; }

  // Checked when the value is CheckValue exactly.
  void LoadXML(const TXmlNode& node) override;
  void SaveXML(const TXmlNode& node) override;

 private:
  std::string checkValue_;
  std::string uncheckValue_;
};

// Radio buttons of one group share one address; only the checked one writes,
// its own CheckValue.
class TXMLRadioButton : public QRadioButton, public IXMLBoundControl, public TXMLValueAddress {
  Q_OBJECT
 public:
  explicit TXMLRadioButton(QWidget* parent = nullptr) : QRadioButton(parent) {}
  const std::string& CheckValue() const { return checkValue_; }
  void SetCheckValue(const std::string& value) { checkValue_ = value; }
  // An XPath: when set, the button is checked when it finds a node.
  const std::string& CheckWhenNodes() const { return checkWhenNodes_; }
  void SetCheckWhenNodes(const std::string& xpath) { checkWhenNodes_ = xpath; }

  void LoadXML(const TXmlNode& node) override;
  void SaveXML(const TXmlNode& node) override;

 private:
  std::string checkValue_;
  std::string checkWhenNodes_;
};

// A drop-down list of stored lines "value=shown text" (or a plain text that
// is both; "=" is the empty choice). Writes the selected value to its address
// and, when XMLDisplayed names an attribute, the shown text there.
class TXMLComboBox : public QComboBox, public IXMLBoundControl, public TXMLValueAddress {
  Q_OBJECT
 public:
  explicit TXMLComboBox(QWidget* parent = nullptr);

  const std::vector<std::string>& Items() const { return lines_; }
  // The stored lines become lines and the visible list is rebuilt.
  void SetItems(const std::vector<std::string>& lines);
  const std::string& XMLDisplayed() const { return xmlDisplayed_; }
  void SetXMLDisplayed(const std::string& attribute) { xmlDisplayed_ = attribute; }
  // The list whose rows LoadXML turns into the stored lines (when
  // ListAttrVal is set); cleared when that list goes.
  TXMLListViewWidget* XMLListView() const;
  void SetXMLListView(TXMLListViewWidget* view);
  const std::string& ListAttrVal() const { return listAttrVal_; }
  void SetListAttrVal(const std::string& xpath) { listAttrVal_ = xpath; }
  const std::string& ListAttrDisplay() const { return listAttrDisplay_; }
  void SetListAttrDisplay(const std::string& xpath) { listAttrDisplay_ = xpath; }
  bool ListIncludeEmpty() const { return listIncludeEmpty_; }
  void SetListIncludeEmpty(bool include) { listIncludeEmpty_ = include; }

  // The selected line's value; "" without a selection.
  std::string GetValue() const;
  // Selects the line whose value is value, else the line shown as value
  // (both without regard to case); else nothing is selected.
  void SetValue(const std::string& value);
  // One line per row of view: the texts found by valPath and displayPath
  // (valPath when empty) on the row's element; "=" first with ListIncludeEmpty.
  void FillFromListView(const TXMLListView& view, const std::string& valPath,
                        const std::string& displayPath);

  void LoadXML(const TXmlNode& node) override;
  void SaveXML(const TXmlNode& node) override;

 private:
  void RebuildVisibleList();

  std::vector<std::string> lines_;
  std::string xmlDisplayed_;
  QPointer<TXMLListViewWidget> listView_;
  std::string listAttrVal_;
  std::string listAttrDisplay_;
  bool listIncludeEmpty_ = false;
};

// What a panel and a group box share: their children load from and save to
// the element XMLTag finds (made when missing on save), and their own
// visibility follows XPathShow and XPathHide.
class TXMLContainerBinding {
 public:
  const std::string& XMLTag() const { return xmlTag_; }
  void SetXMLTag(const std::string& tag) { xmlTag_ = tag; }
  const std::string& XPathShow() const { return xpathShow_; }
  void SetXPathShow(const std::string& xpath) { xpathShow_ = xpath; }
  const std::string& XPathHide() const { return xpathHide_; }
  void SetXPathHide(const std::string& xpath) { xpathHide_ = xpath; }

 protected:
  void LoadChildren(QWidget* self, const TXmlNode& node) const;
  void SaveChildren(QWidget* self, const TXmlNode& node) const;

 private:
  // A query that fails leaves the visibility as it was.
  void ApplyVisibility(QWidget* self, const TXmlNode& node) const;

  std::string xmlTag_;
  std::string xpathShow_;
  std::string xpathHide_;
};

class TXMLPanel : public QFrame, public IXMLBoundControl, public TXMLContainerBinding {
  Q_OBJECT
 public:
  explicit TXMLPanel(QWidget* parent = nullptr) : QFrame(parent) {}
  void LoadXML(const TXmlNode& node) override { LoadChildren(this, node); }
  void SaveXML(const TXmlNode& node) override { SaveChildren(this, node); }
};

class TXMLGroupBox : public QGroupBox, public IXMLBoundControl, public TXMLContainerBinding {
  Q_OBJECT
 public:
  explicit TXMLGroupBox(QWidget* parent = nullptr) : QGroupBox(parent) {}
  void LoadXML(const TXmlNode& node) override { LoadChildren(this, node); }
  void SaveXML(const TXmlNode& node) override { SaveChildren(this, node); }
};

// UTF-8 to and from Qt's text.
inline QString QText(const std::string& text) { return QString::fromStdString(text); }
inline std::string StdText(const QString& text) { return text.toStdString(); }

}  // namespace tarq
