// A bare name found through another target's include folder.
#include "map_module.h"
#include "common/floor.h"
