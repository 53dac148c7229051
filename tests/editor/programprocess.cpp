// The launcher of the runtime's programs, built into this binary as well:
// the tests of model holders start the real lock server with it.
#include "tests/xbrlruntime/programprocess.cpp"  // NOLINT(bugprone-suspicious-include)
