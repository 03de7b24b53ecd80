// sanitizer_options.cpp: the sanitizers' defaults for every program of a
// sanitizer build, so a plain run reports only our code's faults. The
// environment's ASAN_OPTIONS, LSAN_OPTIONS and TSAN_OPTIONS still override.

// A failed allocation returns null (here and under ThreadSanitizer), so the
// checked allocation's own failure path is what runs; SDL is built without
// frame pointers, so the slow unwinder is needed to reach the library frames
// the suppressions name.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_options()
{
    return "suppressions=" SILENT_SUPPRESSIONS_DIR "/lsan.supp";
}

extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1:second_deadlock_stack=1:suppressions=" SILENT_SUPPRESSIONS_DIR
           "/tsan.supp";
}
