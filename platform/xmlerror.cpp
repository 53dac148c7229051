#include "platform/xmlerror.h"

#include <libxml/globals.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <cstring>

#include "platform/sysutils.h"
#include "platform/xmlcompat.h"

namespace tarq {

namespace {

void OnStructuredError(void* context, TXmlErrorArg error) {
  TXmlErrorScope::Record(*static_cast<TXmlError*>(context), error);
}

// Reports that bypass the structured channel (a few old code paths) are dropped.
void OnGenericError(void*, const char*, ...) {}

// What the user is told when libxml2 stops at one of its own bounds; empty
// for other errors. Such a document is not broken, only not taken.
std::string BoundPassed(const xmlError& error, const std::string& message) {
  const auto says = [&](const char* text) { return message.find(text) != std::string::npos; };
  if (error.code == XML_ERR_ENTITY_LOOP) return "В документе ссылки на сущности образуют цикл, он не загружен";
  if (error.code == XML_ERR_INTERNAL_ERROR && message.rfind("Excessive depth", 0) == 0)
    return "Вложенность элементов в документе больше " + IntToStr(error.int1) + ", он не загружен";
  if (says("Huge input lookup"))
    return "В документе есть конструкция длиннее " + IntToStr(XML_MAX_LOOKUP_LIMIT) + " байт, он не загружен";
  if (error.code == XML_ERR_NAME_TOO_LONG)
    return "В документе есть имя длиннее " + IntToStr(XML_MAX_NAME_LENGTH) + " знаков, он не загружен";
  for (const char* text : {"huge text node", "AttValue length too long", "too big found", "value too long"})
    if (says(text))
      return "В документе есть текст длиннее " + IntToStr(XML_MAX_TEXT_LENGTH) + " байт, он не загружен";
  if (says("Document labelled UTF-16")) return "Документ в кодировке UTF-16 не загружен";
  return {};
}

// libxml2's words, in the user's, for the faults of a document that reach
// users from files they import: a character XML does not allow, bytes that
// are not UTF-8 in a document naming no encoding, a broken declaration in
// a document type. Empty for the others.
std::string Translated(const std::string& message) {
  const auto after = [&](const char* lead, const char* until) {
    const size_t at = message.find(lead);
    if (at == std::string::npos) return std::string();
    const size_t from = at + std::strlen(lead);
    return Trim(message.substr(from, message.find(until, from) - from));
  };
  if (message.rfind("Char 0x", 0) == 0 && message.find("out of allowed range") != std::string::npos)
    return "В документе недопустимый знак с кодом " + after("Char ", " ");
  if (message.rfind("Input is not proper UTF-8", 0) == 0) {
    const std::string bytes = after("Bytes:", "\n");
    return "Документ не в кодировке UTF-8, а другой кодировки не называет" +
           (bytes.empty() ? std::string() : " (байты " + bytes + ")");
  }
  if (message.find("xmlParseInternalSubset") != std::string::npos)
    return "Ошибка в объявлении типа документа (DOCTYPE)";
  return {};
}

}  // namespace

std::string TXmlError::Text() const {
  std::string text;
  if (!Source.empty()) text = Source + ": ";
  if (Line > 0) {
    text += "line " + IntToStr(Line);
    if (Column > 0) text += ", column " + IntToStr(Column);
    text += ": ";
  }
  return text + Message;
}

void TXmlErrorScope::Record(TXmlError& into, const void* xmlErrorRecord) {
  auto* error = static_cast<const xmlError*>(xmlErrorRecord);
  if (error == nullptr || error->level < XML_ERR_ERROR || into.Failed()) return;
  std::string message = error->message != nullptr ? TrimRight(error->message) : std::string();
  if (message.empty()) message = "XML error " + IntToStr(error->code);
  std::string refusal = BoundPassed(*error, message);
  into.Refused = !refusal.empty();
  if (!into.Refused) {
    std::string translated = Translated(message);
    if (!translated.empty()) message = std::move(translated);
  }
  into.Message = into.Refused ? std::move(refusal) : std::move(message);
  // A refusal is of the whole document, as the node budget's is.
  if (into.Refused) return;
  into.Line = error->line > 0 ? error->line : 0;
  // libxml2 keeps the column in int2 for parser errors.
  into.Column = error->domain == XML_FROM_PARSER && error->int2 > 0 ? error->int2 : 0;
}

TXmlErrorScope::TXmlErrorScope()
    : savedStructured_(reinterpret_cast<TAnyFunc>(xmlStructuredError)),
      savedStructuredContext_(xmlStructuredErrorContext),
      savedGeneric_(reinterpret_cast<TAnyFunc>(xmlGenericError)),
      savedGenericContext_(xmlGenericErrorContext) {
  xmlSetStructuredErrorFunc(&first_, &OnStructuredError);
  xmlSetGenericErrorFunc(nullptr, &OnGenericError);
}

TXmlErrorScope::~TXmlErrorScope() {
  xmlSetGenericErrorFunc(savedGenericContext_,
                         reinterpret_cast<xmlGenericErrorFunc>(savedGeneric_));
  xmlSetStructuredErrorFunc(savedStructuredContext_,
                            reinterpret_cast<xmlStructuredErrorFunc>(savedStructured_));
}

}  // namespace tarq
