// The check of the counterparties a report names against the state register
// ЕГРЮЛ: the facts of the concepts the configuration marks for the register
// are gathered into conceptName maps (model, row, main conceptName), a register web
// service is asked for each ИНН at the report date, and the mismatches become
// findings, shown as a protocol in six groups from which the register's
// values can be written back into the report.
//
// Models only: the façade's commands and the service's answers come in as
// services, messages go through the message hook.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/xmldom.h"

namespace tarq {

class TFactsList;
class TFastGrid;
class TXBRLRepGrid;
class TProxy;
class TStructure;

// The findings' flags, each with its protocol group.
constexpr int kEgrulNotFound = 1;
constexpr int kEgrulName = 2;
constexpr int kEgrulOgrn = 4;
constexpr int kEgrulAddress = 8;
constexpr int kEgrulSpecialName = 16;
constexpr int kEgrulCancelled = 32;

// Map positions with a meaning of their own (1-based).
constexpr int kEgrulInnPos = 1;
constexpr int kEgrulNamePos = 2;
constexpr int kEgrulAddressPos = 3;
constexpr int kEgrulOgrnPos = 5;
constexpr int kEgrulSpecialNamePos = 6;
constexpr int kEgrulCountryPos = 7;
constexpr int kEgrulPositions = 10;

extern const char* const kRussiaMember;  // the country member of Russian entities

// One conceptEditor of the configuration whose editor names the register.
struct TEgrulConcept {
  std::string Concept;
  std::vector<std::string> Map;  // at most kEgrulPositions; "", "@" or a conceptName
};
std::vector<TEgrulConcept> ReadEgrulConcepts(const TXmlNode& root);

struct TEgrulPosition {
  std::string Value, Concept, Label, ModelKey, ContextId;
};

struct TEgrulRecord {
  std::array<TEgrulPosition, kEgrulPositions> Positions;  // [p - 1]
  std::string FullName, Address, Ogrn, SpecialName, Cancelled;  // the register's answer
  std::string Findings;
  int Flags = 0;
  const TEgrulPosition& At(int position) const { return Positions[static_cast<size_t>(position - 1)]; }
  TEgrulPosition& At(int position) { return Positions[static_cast<size_t>(position - 1)]; }
};

struct TEgrulRow {
  std::map<std::string, TEgrulRecord> Records;  // by main conceptName
  int Flags = 0;
};
struct TEgrulModel {
  std::map<std::string, TEgrulRow> Rows;  // by row code
  int Flags = 0;
};
struct TEgrulMaps {
  std::map<std::string, TEgrulModel> Models;  // by model key
  int Flags = 0;
  void Clear() {
    Models.clear();
    Flags = 0;
  }
};

// What the register service said for one ИНН.
struct TEgrulAnswer {
  bool Read = false;         // a body came (whatever it holds)
  bool Unreachable = false;  // no connection to the service at all
  std::string Body;
  std::string Error;
};

// The request's address: the search address, "?dat=", the date, "&inn=",
// the ИНН.
std::string EgrulQueryUrl(const std::string& searchUrl, const std::string& date,
                          const std::string& inn);
// The nodes of a service's answer: its results for one ИНН are a few
// elements; an answer of more is refused and counts as unanswered.
inline constexpr int64_t kEgrulAnswerMaxNodes = 100'000;
// Asks the service over HTTP(S). An answer larger than maxBytes, slower
// than timeoutSeconds or not 2xx is not read.
TEgrulAnswer FetchEgrulAnswer(const std::string& url, size_t maxBytes = 1 << 20,
                              int timeoutSeconds = 30);

// The settings value that holds the service's search address.
extern const char* const kEgrulSettingsKey;
extern const char* const kEgrulSearchUrlValue;
std::string EgrulSearchUrl();

struct TEgrulServices {
  // Every fact of the conceptName in the current data.
  std::function<void(const std::string& conceptName, TFactsList& facts)> GetFacts;
  std::function<std::string(const std::string& conceptName)> ConceptLabel;
  std::function<void(const TFactsList& facts)> SetFacts;
  std::function<TEgrulAnswer(const std::string& url)> Query;
  std::function<void()> ProcessMessages;
};
// The façade of the moment and the HTTP service.
TEgrulServices DefaultEgrulServices();

// The check window's model.
class TEgrulCheck {
 public:
  // periodValue: the report date "DD.MM.YYYY"; menuSet: the current menu set.
  TEgrulCheck(std::vector<TEgrulConcept> concepts, TXmlNode menuSet, std::string periodValue,
              std::string searchUrl, TEgrulServices services);

  TEgrulMaps ConceptMaps;
  // The tree of the parts that hold counterparties ("item", "form", "page").
  TXmlDocument Tree;

  // Progress of a check: the status text, the rows done and their total.
  std::function<void(const std::string& status, int done, int total)> OnProgress;
  // Shows the protocol (modally); findings are in the maps.
  std::function<void(TEgrulMaps& maps)> ShowProtocol;

  // Builds the maps and the tree from the current data.
  void Execute();
  // The keys of the checked parts that have a key and a form, in document order.
  std::vector<std::string> CollectChecked() const;
  // Checks the rows of the parts; shows the findings or "Ошибок не
  // обнаружено". Returns the number of records with findings.
  int Check(const std::vector<std::string>& keys);
  // Asks the register for every record of the row; the records with findings.
  int CheckCounterparty(TEgrulRow& row);
  void ShowFindings();

  // Answers that could not be read in the last check.
  int Unanswered() const { return unanswered_; }
  void* Owner = nullptr;

 private:
  void CheckRecord(TEgrulRecord& record);

  std::vector<TEgrulConcept> concepts_;
  TXmlNode menuSet_;
  std::string periodValue_;
  std::string searchUrl_;
  TEgrulServices services_;
  int unanswered_ = 0;
};

// One row of the protocol grid.
struct TEgrulProtocolRow {
  enum TKind { Title, GroupTitle, Header, Data };
  TKind Kind = Data;
  std::vector<std::string> Cells;  // one text for the two title kinds
};

// The rows into a grid of kColumns columns: a title row merged over them
// (14 points, bold, centred), other cells centred, wrapped and framed on
// all four sides, header cells bold. The grid holds these rows only.
void FillEgrulProtocolGrid(TFastGrid& grid, const std::vector<TEgrulProtocolRow>& rows);
// Every column (clientWidth - 150) / 7 wide; the print scale fits the
// client width into 180 mm.
void LayoutEgrulProtocolGrid(TFastGrid& grid, int clientWidth, int pixelsPerInch);
// Each row as high as its tallest cell needs (at least 20 pixels).
void FitEgrulProtocolRows(TFastGrid& grid);

// The protocol grid saved for "Excel": a new workbook with the sheet
// "protocol" in a new temporary ".xls" file, whose name is returned.
std::string SaveEgrulProtocolWorkbook(TXBRLRepGrid& grid);
// The same for "Word": the grid, empty parts included, as one document Word
// opens, in a new temporary ".doc" file.
std::string SaveEgrulProtocolDocument(TXBRLRepGrid& grid);

// The protocol window's model.
class TEgrulProtocol {
 public:
  static constexpr int kColumns = 7;

  TEgrulProtocol(TEgrulMaps& maps, TEgrulServices services);

  // Row 0 is the protocol's title; the groups follow in their order.
  std::vector<TEgrulProtocolRow> Rows;
  bool CorrectEnabled = false;
  // The correction items' flags and whether each is enabled.
  struct TCorrection {
    const char* Caption;
    int Flags;
    bool Enabled;
  };
  std::vector<TCorrection> Corrections;

  void Execute();
  void AddGroup(int flag, const std::string& title, int position);
  // Writes the register's values of the flags into the report after the
  // question; false when the user did not go on.
  bool Correct(int flags);

  void* Owner = nullptr;

 private:
  TEgrulMaps& maps_;
  TEgrulServices services_;
};

}  // namespace tarq
