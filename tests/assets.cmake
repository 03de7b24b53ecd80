# Regenerates every asset of data/ with the generators in tools/ into a
# scratch folder and compares the bytes, so the generators and the committed
# data never drift apart. Included by tests/CMakeLists.txt to register the
# test; run with -P it is the test itself.

set(SILENT_ASSET_GENERATORS
  "gen_planet=planet.png"
  "gen_splink=splink.png"
  "gen_font=fonts8x8.png"
  "gen_skytune=skytune.xm")

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: TOOLS is a |-separated list of generator=path pairs.
  file(REMOVE_RECURSE "${OUT_DIR}")
  file(MAKE_DIRECTORY "${OUT_DIR}")
  string(REPLACE "|" ";" tools "${TOOLS}")
  set(failed "")
  foreach(pair ${SILENT_ASSET_GENERATORS})
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 gen)
    list(GET parts 1 file)
    set(exe "")
    foreach(t ${tools})
      if(t MATCHES "^${gen}=(.*)$")
        set(exe "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    execute_process(COMMAND "${exe}" "${OUT_DIR}/${file}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      list(APPEND failed "${gen} exited with ${rc}")
      continue()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT_DIR}/${file}" "${DATA_DIR}/${file}"
                    RESULT_VARIABLE diff)
    if(NOT diff EQUAL 0)
      list(APPEND failed "${file} differs from data/ (run ${gen} data/${file})")
    endif()
  endforeach()
  if(failed)
    message(FATAL_ERROR "regenerated assets: ${failed}")
  endif()
  return()
endif()

set(_tools "")
foreach(pair ${SILENT_ASSET_GENERATORS})
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 gen)
  list(APPEND _tools "${gen}=$<TARGET_FILE:${gen}>")
endforeach()
string(JOIN "|" _tools ${_tools})
add_test(NAME assets.regenerate
  COMMAND ${CMAKE_COMMAND} "-DTOOLS=${_tools}" -DOUT_DIR=${CMAKE_CURRENT_BINARY_DIR}/assets_regenerated
          -DDATA_DIR=${CMAKE_SOURCE_DIR}/data -P ${CMAKE_CURRENT_LIST_FILE})
set_tests_properties(assets.regenerate PROPERTIES LABELS "unit")
