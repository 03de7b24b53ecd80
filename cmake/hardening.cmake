# Debian's hardening flags, as dpkg-buildflags gives them to a package build
# with every hardening feature on: fortified libc calls, the stack
# protector, relocations read-only and bound at start. Its optimisation and
# debug flags stay out (the build type chooses those), and so does its
# file-name mapping (messages name our source files as they are).
# Optimised builds only: fortification needs the optimiser, and the
# sanitizers and fuzzers bring checks of their own.
option(SILENT_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(SILENT_DPKG_BUILDFLAGS dpkg-buildflags)
if(SILENT_HARDENING AND SILENT_DPKG_BUILDFLAGS AND NOT SILENT_SANITIZE AND NOT SILENT_TSAN
   AND NOT SILENT_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(SILENT_HARDENING_FLAGS "")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
        "DEB_${kind}_MAINT_STRIP=-g -O2" ${SILENT_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
    list(APPEND SILENT_HARDENING_FLAGS ${flags})
  endforeach()
  message(STATUS "Hardening flags: ${SILENT_HARDENING_FLAGS}")
endif()
