// trig.cpp: trigonometry tables (not built yet).
#include "trig.h"

void trig_init() {}
