#include "Utilities1.h"
