#include "textout/textout.h"

namespace textout {

Field Default_Width = 11;
Number_Base Default_Base = 10;

Text_File Standard_In;
Text_File Standard_Out;
Text_File Standard_Err;

Text_File* Current_In;
Text_File* Current_Out;
Text_File* Current_Err;

Text_File* Open_Files;

} // namespace textout
