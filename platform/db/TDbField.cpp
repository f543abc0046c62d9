#include "TDbField.h"
