// The counts of the run-time's instrumented code as gcda streams, for the
// count writer of each system (count_writer.cpp, windows/count_writer.cpp),
// which writes them where no test looks.
#pragma once

namespace coverage {

// Every object's stream, each as its name's length, the name, the stream's
// length and the stream (lengths as 4 bytes, the machine's order), in memory
// of this file's own; null where they do not fit in it. Each call makes them
// anew, of the counts as they are then.
const char* Count_Streams(unsigned& length);

// Writes them, each system's writer its own way, and takes no notice of what
// goes wrong: a run whose counts cannot be written is a run the leg does not
// count, never a run that ends otherwise.
void Write_Counts();

} // namespace coverage
