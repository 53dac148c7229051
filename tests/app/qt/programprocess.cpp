// The launcher of the runtime's programs, built into this binary as well:
// the data operations window works on places of the real lock server.
#include "tests/xbrlruntime/programprocess.cpp"  // NOLINT(bugprone-suspicious-include)
