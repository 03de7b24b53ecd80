# Redraws the application icons with tools/gen_icon and compares the bytes
# with the committed dist/icons, so the icons follow the logo mesh and the
# renderer. Included by tests/CMakeLists.txt to register the test; run with
# -P it is the test itself.

set(SILENT_ICON_TEST_SIZES 48 128 256)

if(CMAKE_SCRIPT_MODE_FILE)
  file(REMOVE_RECURSE "${OUT_DIR}")
  file(MAKE_DIRECTORY "${OUT_DIR}")
  set(failed "")
  foreach(size ${SILENT_ICON_TEST_SIZES})
    set(name silent-orbit-${size}.png)
    execute_process(COMMAND "${GEN_ICON}" ${size} "${OUT_DIR}/${name}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      list(APPEND failed "gen_icon ${size} exited with ${rc}")
      continue()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT_DIR}/${name}" "${ICON_DIR}/${name}"
                    RESULT_VARIABLE diff)
    if(NOT diff EQUAL 0)
      list(APPEND failed "${name} differs from dist/icons (run gen_icon ${size} dist/icons/${name})")
    endif()
  endforeach()
  if(failed)
    message(FATAL_ERROR "redrawn icons: ${failed}")
  endif()
  return()
endif()

add_test(NAME icons.regenerate
  COMMAND ${CMAKE_COMMAND} -DGEN_ICON=$<TARGET_FILE:gen_icon> -DOUT_DIR=${CMAKE_CURRENT_BINARY_DIR}/icons_regenerated
          -DICON_DIR=${CMAKE_SOURCE_DIR}/dist/icons -P ${CMAKE_CURRENT_LIST_FILE})
set_tests_properties(icons.regenerate PROPERTIES LABELS "unit")
