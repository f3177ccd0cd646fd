#include "frame/frame.h"

bool runtime_finalized;

namespace frame {

void (*finalize_library)();

} // namespace frame

void kebfinal() {
  if (runtime_finalized) return;
  runtime_finalized = true;
  // A single-threaded program has no task to tell of its end.
  if (frame::finalize_library != nullptr) frame::finalize_library();
}
