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

} // namespace frame
