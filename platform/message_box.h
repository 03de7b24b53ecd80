// message_box.h: the modal message box for fatal errors.
#pragma once

// Shows `text` to the user and returns once it is acknowledged. On Linux the
// text goes to standard error on a line of its own, after the program's name,
// flushed.
void message_box(const char* text);

// Puts, under the next message only, the line telling a user without any
// display what to do.
void message_box_note_no_display();

// 1 when SDL would need an X server or a Wayland compositor (no driver, or
// one of those two, named in SDL_VIDEODRIVER) and none accepts a connection.
int message_box_display_missing();
