#include "frame/frame.h"

bool runtime_finalized;

namespace frame {

void (*finalize_library)();

namespace {

void Finalize(void* object) {
  auto* entry = static_cast<Final_Entry*>(object);
  entry->tag->finalize(*entry);
}

errors::Occurrence first_failure;

} // namespace

// Every entry is finalized even after one fails; the first failure is what
// the shutdown reports, later ones are dropped.
void Finalize_Global_List() {
  bool failed = false;
  while (global_final_list != nullptr) {
    Final_Entry* entry = global_final_list;
    global_final_list = entry->next;
    if (!errors::Run_Protected(Finalize, entry) && !failed) {
      failed = true;
      first_failure = errors::current_error;
    }
  }
  if (!failed) return;
  if (first_failure.msg_length > 0)
    errors::Raise_With_Text(errors::PROGRAM_ERROR, first_failure.Message());
  char text[errors::Max_Message_Length];
  int length = 0;
  const errors::Text parts[] = {"exception ", first_failure.id->full_name,
                                " raised during finalization"};
  for (errors::Text part : parts)
    for (char c : part)
      if (length < errors::Max_Message_Length) text[length++] = c;
  errors::Raise_With_Text(errors::PROGRAM_ERROR, {text, static_cast<size_t>(length)});
}

} // namespace frame

void kebfinal() {
  if (runtime_finalized) return;
  runtime_finalized = true;
  // A single-threaded program has no task to tell of its end.
  if (frame::finalize_library != nullptr) frame::finalize_library();
}
