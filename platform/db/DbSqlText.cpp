#include "DbSqlText.h"
