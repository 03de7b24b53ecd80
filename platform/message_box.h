// message_box.h: the modal message box for fatal errors.
#pragma once

// Shows `text` to the user and returns once it is acknowledged. On Linux the
// text goes to standard error as one line, flushed.
void message_box(const char* text);
