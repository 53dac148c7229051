// The launcher of the runtime's programs from the runtime's own tests, built
// into this binary as well: the lock-server client's end-to-end tests start
// the real lock server with it.
#include "tests/xbrlruntime/programprocess.cpp"  // NOLINT(bugprone-suspicious-include)
