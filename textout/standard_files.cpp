/*
 * Holds the state that the output routines share, and its reset. Until Open_Standard_Files runs
 * there is no current output, so Put raises STATUS_ERROR.
 */
#include "textout/textout.h"

namespace textout {

namespace {
constexpr Field initial_width = 11;
constexpr Number_Base initial_base = 10;
} // namespace

Field Default_Width = initial_width;
Number_Base Default_Base = initial_base;

Text_File Standard_In;
Text_File Standard_Out;
Text_File Standard_Err;

Text_File* Current_In;
Text_File* Current_Out;
Text_File* Current_Err;

Text_File* Open_Files;

void Reset_For_Test() {
  Default_Width = initial_width;
  Default_Base = initial_base;
  Standard_In = Standard_Out = Standard_Err = {};
  Current_In = Current_Out = Current_Err = nullptr;
  Open_Files = nullptr;
}

} // namespace textout
