// Built into sanitized programs only.

// The demonstration's cell and the start-up's block are kept until the
// process ends by design; the cell's last reference is gone by then.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:quendorpelmavistrok\nleak:Start_Secondary_Stack\n";
}

// Used suppressions would otherwise be listed on the standard error.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
