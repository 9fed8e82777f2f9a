// From the repository root.
#include "plugin/b/block.h"
#include <vector>
