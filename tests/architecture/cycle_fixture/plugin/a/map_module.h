#include "common/floor.h"
