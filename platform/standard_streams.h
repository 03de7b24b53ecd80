// standard_streams.h: descriptors 0 to 2 held open before anything opens a
// file.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// the first file the program opens cannot take the place of standard input,
// output or error and receive what is printed there. Answers 1, or 0 when
// /dev/null cannot be opened (the holes stay).
int standard_streams_open();
