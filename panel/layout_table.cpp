#include "layout_table.h"
