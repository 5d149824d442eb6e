/*
 * Defines the trace switch once for the whole program; it starts off.
 */
#include "core/verbose.h"

int verbose = 0;
