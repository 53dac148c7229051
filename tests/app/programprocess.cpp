// The launcher of the runtime's programs, built into this binary as well:
// the data-place tests start the real lock server with it.
#include "tests/xbrlruntime/programprocess.cpp"  // NOLINT(bugprone-suspicious-include)
