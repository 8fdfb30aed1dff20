// The reader of standard input, shared by every front end of the run. The
// browser build links its own read and poll for descriptor 0 (web/input.cpp);
// the reader above them is the same there.
#pragma once

// One reader owns descriptor 0 for the whole run. Bytes wait in its buffer
// until they are taken; during a search the lines that wait for the search
// to end are kept at its front.
inline constexpr int INBUF = 1 << 16;
inline constexpr int PIECE = 256;  // the console reader's line: 255 bytes and the terminator

// Nothing held, nothing kept, input not ended.
void resetinput();
// Lines are whole (UCI: a carriage return before the newline goes, a line too
// long for the buffer is dropped with a message) rather than console pieces.
void setwholelines(bool whole);
// End of input (or a read error) seen.
bool inputended();
// After a search: the lines kept while it ran are read as usual now.
void releaselines();
// Reads what descriptor 0 has, at most most bytes; with wait, blocks until
// something comes or input ends.
void fillinput(bool wait, int most = INBUF);
// Takes the whole line at offset at into out (INBUF bytes), without its
// newline or carriage return; false while no newline has come.
bool takeline(int at, char* out);
// Takes a line as fgets reads one into size bytes: through the newline, at
// most size - 1 bytes, or the last bytes at the end of input; blocks until
// there is one. False at the end of input.
bool readpiece(char* out, int size);
// True: the line was dealt with and goes; false: it is kept for later.
using LineAction = bool (*)(const char* line);
// During a search: reads what has come and shows every line not yet looked
// at to act: whole lines, or pieces of PIECE - 1. With wait, and no such
// line held, blocks until more comes (or input ends) and shows that.
void scaninput(bool wait, LineAction act);

// A whole piece (as readpiece takes one) waits in inbuf, after a look at
// what descriptor 0 has that does not wait.
bool piecewaiting();
