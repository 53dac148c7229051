// The base of every dialog that edits one XML element: it loads its bound
// controls from the element, shows itself modally and, on OK, writes them
// back. Descendants place the controls, override LoadXML to prepare them
// (fill lists, set captions) and call the base.
#pragma once

#include <QDialog>
#include <string>

#include "xmls/xmlbound.h"
#include "xmls/xmllistview.h"

namespace tarq {

class TXMLListEditForm : public QDialog, public IXMLEditForm {
  Q_OBJECT

 public:
  explicit TXMLListEditForm(QWidget* parent = nullptr);

  // Bound objects of the form that are not widgets first, then its controls.
  virtual void LoadXML(const TXmlNode& node, const std::string& data);
  // The controls first, then the bound objects that are not widgets.
  virtual void SaveXML(const TXmlNode& node, const std::string& data);
  // On OK the row's texts follow its element.
  bool EditItem(TXMLListItem& item, const std::string& data) override;
  bool EditNode(const TXmlNode& node, const std::string& data) override;
};

}  // namespace tarq
