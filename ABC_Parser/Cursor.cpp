#include "ABC_Parser.h"
