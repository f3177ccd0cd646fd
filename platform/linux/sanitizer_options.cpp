// Built into sanitized programs only.

// The demonstration's cell is kept until the process ends by design, and its
// last reference is gone by then. The pattern is anchored to that one
// function's name: unanchored, it would also match the program's file name
// and so every allocation the program makes. The start-up's block needs no
// entry, since a variable of the run-time keeps it in reach to the end.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer's run-time looks for this name
extern "C" const char* __lsan_default_suppressions() {
  return "leak:^quendorpelmavistrok()$\n";
}

// Used suppressions would otherwise be listed on the standard error.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer's run-time looks for this name
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
