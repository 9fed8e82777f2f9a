// Through an include/ folder.
#include "pv/base.h"
// Outside the scanned files: not part of the graph.
#include "generated_table.inc"
