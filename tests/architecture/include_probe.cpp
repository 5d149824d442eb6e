// Built against one module's include directories only: it compiles when the module may use
// the header it includes, and fails when the header belongs to a module above it.
#include ZENMAR_PROBE_HEADER

int zenmar_include_probe() { return 0; }
