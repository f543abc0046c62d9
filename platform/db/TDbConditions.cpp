#include "TDbConditions.h"
