#include "frame/frame.h"
#include "textout/textout.h"

namespace frame {

Final_Entry* global_final_list;

void Register_Final(Final_Entry& object) {
  object.next = global_final_list;
  global_final_list = &object;
}

namespace {

void Close_Text_Files(Final_Entry&) {
  textout::Close_All_Files();
}

// The program opens no file of its own, so the collection is always empty.
void Finalize_Collection(Final_Entry&) {}

constexpr Type_Descriptor file_io_clean_up_type = {Close_Text_Files};
constexpr Type_Descriptor collection_controller_type = {Finalize_Collection};

} // namespace

Final_Entry file_io_clean_up_object = {&file_io_clean_up_type, nullptr};
Final_Entry file_control_block_collection = {&collection_controller_type, nullptr};

namespace {

void Finalize(void* object) {
  auto* entry = static_cast<Final_Entry*>(object);
  entry->tag->finalize(*entry);
}

// The first failure of the walk under way; none while its id is null. The walk
// that reports it puts it back to none.
errors::Occurrence first_failure;

// The entry that the walk was finalizing when it failed: the one whose link
// is what is left of the list, since each entry is on it once. The walk keeps
// nothing for a failure of its own, so that it costs nothing without one.
const char* Failed_Finalization() {
  if (file_io_clean_up_object.next == global_final_list)
    return "the shutdown's closing of the text files";
  if (file_control_block_collection.next == global_final_list)
    return "the shutdown's file collection";
  return "the shutdown's finalization of an object";
}

[[gnu::noinline]] void Take_Failure() {
  errors::Trace_Leave(Failed_Finalization(), "the shutdown takes it and goes on");
  if (first_failure.id == nullptr) first_failure = errors::current_error;
}

} // namespace

// Every entry is finalized even after one fails; the first failure is what
// the shutdown reports, later ones are dropped.
void Finalize_Global_List() {
  while (global_final_list != nullptr) {
    Final_Entry* entry = global_final_list;
    global_final_list = entry->next;
    if (!errors::Run_Protected(Finalize, entry)) Take_Failure();
  }
  if (first_failure.id == nullptr) return;
  errors::Begin_Error(errors::PROGRAM_ERROR);
  if (first_failure.msg_length > 0) {
    errors::Append_To_Message(first_failure.Message());
  } else {
    errors::Append_To_Message("exception ");
    errors::Append_To_Message(first_failure.id->full_name);
    errors::Append_To_Message(" raised during finalization");
  }
  const errors::Identity& replaced = *first_failure.id;
  first_failure.id = nullptr;
  errors::Raise_Current({.kind = errors::Origin::Kind::Replacing, .replaced = &replaced});
}

} // namespace frame
