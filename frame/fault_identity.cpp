/*
 * Turns the platform's name for an error into the matching identity.
 */
#include "frame/frame.h"

namespace frame {

const errors::Identity& Identity_For(platform::Fault_Error error) {
  switch (error) {
  case platform::Fault_Error::CONSTRAINT_ERROR:
    return errors::CONSTRAINT_ERROR;
  case platform::Fault_Error::STORAGE_ERROR:
    return errors::STORAGE_ERROR;
  // Shares the return below with any value that no case names.
  case platform::Fault_Error::PROGRAM_ERROR:
    break;
  }
  return errors::PROGRAM_ERROR;
}

} // namespace frame
