// The launcher of the runtime's programs, built into this binary as well:
// the window's tests on a shared data place start the real lock server.
#include "tests/xbrlruntime/programprocess.cpp"  // NOLINT(bugprone-suspicious-include)
