// The process-wide cache of compiled input patterns of report cells. A form
// gives a cell's pattern as text; every distinct text is compiled once for
// the whole process (as "^" + pattern + "$", UTF-8) when the first cell
// with it is read, and checks only run the compiled expression.
//
// Patterns come from form files, so they are outside input: one that does
// not compile raises an Exception that names it and says why, and a match
// runs under match, depth and heap limits, so that a pattern that would
// backtrack without end fails the check instead of holding the program.
//
// Safe from any thread: the cache is locked, and a compiled expression is
// shared, never changed, and kept alive by whoever is matching with it.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

// Compiles pattern into the cache unless it is there already. Raises
// Exception when it does not compile (or is longer than a form can sensibly
// hold); nothing is cached then.
void CompilePattern(const std::string& pattern);

// Whether the whole of text matches pattern, compiling it first when it is
// not cached yet. Raises Exception when the pattern does not compile, when
// text is not UTF-8 and when the match runs past its limits.
bool MatchPattern(const std::string& pattern, std::string_view text);

// Number of distinct patterns compiled so far.
int CachedPatternCount();

}  // namespace tarq
