// The header lines of a message file: what comes from the caller (addresses,
// display names, the subject) can never start a header line of its own. A
// control character in an address refuses the message; a subject or a
// display name that is not plain printable ASCII goes as RFC 2047 encoded
// words; every header line longer than 78 characters is folded at a blank.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

// Base64 of the bytes in one piece, without line breaks.
std::string EncodeBase64(std::string_view bytes);

// The bytes as RFC 2047 "B" encoded words of the charset, blank-separated
// and short enough for a header line each.
std::string EncodedWords(std::string_view bytes, std::string_view charset);

// Header text: the bytes as they stand when they are printable ASCII that a
// reader cannot take for an encoded word and that folds into short lines,
// else encoded words.
std::string HeaderText(std::string_view bytes, std::string_view charset);

// Raises Exception, naming the field as the message's text reads it ("адресе
// To"), when the text holds a control character (a line break among them).
void CheckHeaderValue(std::string_view field, std::string_view text);

// One entry of an address list (UTF-8) as the header takes it: without the
// blanks around it and with each run of blanks inside it made one (they
// mean nothing in an address and would only lengthen its header line), the
// domain of its address in ASCII ("ivan@пример.рф" as
// "ivan@xn--e1afmkfd.xn--p1ai"). Its address is the one in angle brackets,
// else its last word with an "@" that mail can carry. Raises Exception,
// naming the field ("To") and the entry, when it has no such address: none
// at all, a mailbox name beyond ASCII (which this message's headers cannot
// carry), or a domain IDNA refuses.
std::string DeliverableEntry(std::string_view field, std::string_view utf8Entry);

// The address of such an entry alone, as the SMTP envelope takes it between
// its angle brackets: the same address the header gets, its domain in ASCII.
// Raises as DeliverableEntry does.
std::string EnvelopeAddress(std::string_view field, std::string_view utf8Entry);

// One address of a list in the charset's bytes: "Name <box@host>" keeps the
// address and writes the name (quotes taken off) as HeaderText; a bare
// address stays as it is, unless it holds bytes beyond ASCII: then its ASCII
// word with an "@" is the address and the rest the name, as encoded words
// before "<box@host>" (all of it encoded words when no such word is there).
std::string HeaderAddress(std::string_view address, std::string_view charset);

// The header field (its lines joined by CR LF, each continuation beginning
// with a blank) with every line longer than 78 characters broken before a
// blank, so that the field reads back the same when unfolded. A line without
// such a blank stays long.
std::string FoldHeader(std::string_view field);

}  // namespace tarq
