// Errors of the XML layer: the record a lenient parse leaves behind, the
// exception strict callers raise, and a scope that keeps libxml2 from printing.
#pragma once

#include <string>

#include "platform/exceptions.h"

namespace tarq {

// Why a document could not be read. An empty Message means it was read whole.
struct TXmlError {
  std::string Message;  // libxml2's or our own text, without a final line break
  std::string Source;   // file name or address, empty for text in memory
  int Line = 0;         // 1-based; 0 when unknown
  int Column = 0;       // 1-based; 0 when unknown
  // The reader refused the document for its size or its form (more nodes,
  // attributes or depth than it allows, a document type in an answer): it
  // is not broken, only not taken for the use.
  bool Refused = false;

  bool Failed() const { return !Message.empty(); }
  // "source: line 3, column 7: message"; the parts that are unknown are left out.
  std::string Text() const;
};

// Raised by the strict forms of parsing, by invalid XPath expressions and
// names, and by serialisation failures.
class EXmlError : public EFormatError {
 public:
  explicit EXmlError(const TXmlError& error) : EFormatError(error.Text()), error_(error) {}
  explicit EXmlError(const std::string& message) : EFormatError(message) {
    error_.Message = message;
  }
  const TXmlError& Error() const { return error_; }

 private:
  TXmlError error_;
};

// While it lives, every report libxml2 makes on the calling thread comes here
// instead of stderr; the first error (warnings are ignored) is kept. Scopes nest;
// the previous handlers come back on destruction.
class TXmlErrorScope {
 public:
  TXmlErrorScope();
  ~TXmlErrorScope();
  TXmlErrorScope(const TXmlErrorScope&) = delete;
  TXmlErrorScope& operator=(const TXmlErrorScope&) = delete;

  const TXmlError& First() const { return first_; }

  // Records one libxml2 error (an xmlError*) unless an error is kept already.
  // Also the recorder of the parse driver and the XPath contexts.
  static void Record(TXmlError& into, const void* xmlErrorRecord);

 private:
  using TAnyFunc = void (*)();
  TXmlError first_;
  TAnyFunc savedStructured_;
  void* savedStructuredContext_;
  TAnyFunc savedGeneric_;
  void* savedGenericContext_;
};

}  // namespace tarq
