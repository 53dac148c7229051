/*
 * Two windows over the open-axis editor settings. In the list window, a tree list's document
 * passes through an XML saver and a memory stream. LoadFile has the model fill the stream and
 * loads it into the tree. StoreFile saves the tree into a stream and gives that stream to the
 * model. The entry dialog edits one entry: an axis combo, that axis's concepts, and one list per
 * map column on tabs, which "+" fills from the concepts.
 */
#include "editor/dialogs/qt/taxiseditorsview.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/qt/dialogparts.h"
#include "platform/qt/standardbuttons.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "xmls/xmlcontrols.h"
#include "xmls/xmlsaver.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {

// ---- The list ------------------------------------------------------------------

TadjustTaxisDictsFrmView::TadjustTaxisDictsFrmView(TadjustTaxisDictsFrm& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(kTaxisEditorsCaption);
  resize(900, 480);
  dicts = new TVXMLTreeListWidget(this);
  SetupTaxisEditorsTree(dicts->Model());
  dicts->SetAutoMenu(true);
  dicts->Loaded();
  dicts->header()->setMinimumHeight(20);
  // Column 0 takes the spare width; the last column keeps its own width instead of stretching.
  dicts->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  dicts->header()->setStretchLastSection(false);
  XMLSaver1 = new TXMLSaver(this);
  XMLSaver1->RootTag = "root";
  // The saver's single active item binds it to the tree list, so LoadFromStream and SaveToStream
  // in LoadFile and StoreFile read and write dicts.
  TXMLSaverItem& item = XMLSaver1->AddItem();
  item.SetComponent(dicts);
  item.Active = true;
  BtnOk = NewStandardButton(QDialogButtonBox::Ok, this);
  BtnOk->setDefault(true);
  BtnCancel = NewStandardButton(QDialogButtonBox::Cancel, this);
  connect(BtnOk, &QPushButton::clicked, this, [this] {
    // accept runs only after StoreFile returns, so an error that RunShowingErrors reports leaves
    // the window open with the user's edits.
    RunShowingErrors(
        this,
        [this] {
          StoreFile();
          accept();
        },
        "запись списка редакторов открытых осей");
  });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(dicts, 1);
  layout->addLayout(ButtonRow({BtnOk, BtnCancel}));
}

// The model fills the stream, the saver loads it into the tree, and every node is expanded so that
// all entries are visible at once.
void TadjustTaxisDictsFrmView::LoadFile() {
  TMemoryStream stream;
  model_.Read(stream);
  XMLSaver1->LoadFromStream(stream);
  dicts->expandAll();
}

void TadjustTaxisDictsFrmView::StoreFile() {
  TMemoryStream stream;
  XMLSaver1->SaveToStream(stream);
  model_.Write(stream);
}

// ---- One entry --------------------------------------------------------------------

TadjustTaxisDictFrm::TadjustTaxisDictFrm(QWidget* parent) : TXMLListEditForm(parent) {
  setWindowTitle(kTaxisEditorCaption);
  resize(640, 420);
  cbTaxis = new TXMLComboBox(this);
  cbTaxis->SetXMLAttribute("taxis");
  cbTaxis->SetXMLDisplayed("taxis");
  TStringList axes;
  // The axis names are sorted so the combo lists them alphabetically, then copied into a vector
  // because SetItems takes one.
  GetOpenDimensions(axes);
  axes.Sort();
  std::vector<std::string> lines;
  for (int i = 0; i < axes.Count(); ++i) lines.push_back(axes[i]);
  cbTaxis->SetItems(lines);
  // While the relations between forms are still worked out there is no
  // axis to choose, and an entry's axis must not be lost by OK.
  cbTaxis->setEnabled(!lines.empty());
  ListBox1 = new QListWidget(this);
  // The concept list sorts itself, so it is ordered whatever order GetOpenDimensionConcepts gives.
  ListBox1->setSortingEnabled(true);
  Label2 = new QLabel("Заголовок:", this);
  XMLEdit1 = new TXMLEdit(this);
  XMLEdit1->SetXMLAttribute("showInfo");
  PageControl1 = new QTabWidget(this);
  // Tab i edits attribute "map" + (i + 1): the XML names and tab captions count from 1, the array
  // from 0. For example, tab 0 is "Колонка 1" and binds to map1.
  for (int i = 0; i < kTaxisMapColumns; ++i) {
    XMLListBoxes[i] = new TXMLListBox(PageControl1);
    XMLListBoxes[i]->SetXMLAttribute("map" + std::to_string(i + 1));
    PageControl1->addTab(XMLListBoxes[i], QString("Колонка %1").arg(i + 1));
  }
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setText("+");
  SpeedButton2 = new QToolButton(this);
  SpeedButton2->setText("-");
  SpeedButton3 = new QToolButton(this);
  SpeedButton3->setText("X");

  // Changing the axis refills only the concept list; the entries already on the tabs stay.
  connect(cbTaxis, &QComboBox::currentIndexChanged, this, [this] { cbTaxisChange(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] {
    // "-" removes the current row of the visible tab's list only, and does nothing when no row is
    // current. takeItem hands back the item, which delete then frees.
    TXMLListBox* list = ActiveList();
    if (list->currentRow() >= 0) delete list->takeItem(list->currentRow());
  });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { ActiveList()->clear(); });

  auto* buttons = new QVBoxLayout;
  buttons->addStretch(1);
  for (QToolButton* button : {SpeedButton1, SpeedButton2, SpeedButton3}) buttons->addWidget(button);
  buttons->addStretch(1);
  auto* concepts = new QVBoxLayout;
  concepts->addWidget(new QLabel("Концепты:", this));
  concepts->addWidget(ListBox1, 1);
  auto* middle = new QHBoxLayout;
  middle->addLayout(concepts, 1);
  middle->addLayout(buttons);
  middle->addWidget(PageControl1, 1);
  auto* fields = new QFormLayout;
  fields->addRow(new QLabel("Ось:", this), cbTaxis);
  fields->addRow(Label2, XMLEdit1);
  auto* ok = NewStandardButton(QDialogButtonBox::Ok, this);
  ok->setDefault(true);
  auto* cancel = NewStandardButton(QDialogButtonBox::Cancel, this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(middle, 1);
  layout->addLayout(ButtonRow({ok, cancel}));
}

// The base class loads the node into the bound controls first, so cbTaxis already holds the
// entry's axis when cbTaxisChange reads it. The call is explicit, so the concept list matches the
// loaded axis. A column that TaxisEditorTabOfColumn does not find (-1) opens the first tab. The
// title field is shown only for nodes named taxisEditor.
void TadjustTaxisDictFrm::LoadXML(const TXmlNode& node, const std::string& data) {
  TXMLListEditForm::LoadXML(node, data);
  cbTaxisChange();
  const int tab = TaxisEditorTabOfColumn(data);
  PageControl1->setCurrentIndex(tab >= 0 ? tab : 0);
  const bool editor = node.Name() == "taxisEditor";
  XMLEdit1->setVisible(editor);
  Label2->setVisible(editor);
}

void TadjustTaxisDictFrm::cbTaxisChange() {
  ListBox1->clear();
  // With no axis chosen (index -1, as when the combo has no items) the concept list stays empty.
  if (cbTaxis->currentIndex() < 0) return;
  TStringList concepts;
  GetOpenDimensionConcepts(cbTaxis->GetValue(), TaxisEditorPeriod(), concepts);
  for (int i = 0; i < concepts.Count(); ++i) ListBox1->addItem(Qs(concepts[i]));
}

void TadjustTaxisDictFrm::SpeedButton1Click() {
  // With nothing chosen nothing is added. Adding the same concept twice appends it twice.
  if (QListWidgetItem* chosen = ListBox1->currentItem()) ActiveList()->addItem(chosen->text());
}

TXMLListBox* TadjustTaxisDictFrm::ActiveList() const {
  // -1 (no current tab) is clamped to the first list, so the result is never read outside the
  // array.
  return XMLListBoxes[std::max(0, PageControl1->currentIndex())];
}

}  // namespace tarq
