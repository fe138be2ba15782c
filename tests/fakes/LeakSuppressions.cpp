// fontconfig keeps a cache for the life of the process; under
// LeakSanitizer it shows up as a leak that is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
