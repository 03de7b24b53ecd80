// trig.h: sine and cosine tables and vertex transforms.
#pragma once

void trig_init();
