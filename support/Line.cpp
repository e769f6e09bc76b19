#include "Line.h"
