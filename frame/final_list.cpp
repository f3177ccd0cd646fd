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
  errors::Begin_Error(errors::PROGRAM_ERROR);
  if (first_failure.msg_length > 0) {
    errors::Append_To_Message(first_failure.Message());
  } else {
    errors::Append_To_Message("exception ");
    errors::Append_To_Message(first_failure.id->full_name);
    errors::Append_To_Message(" raised during finalization");
  }
  errors::Raise_Current();
}

} // namespace frame
