#include "tools_util.h"
