# The browser build's parts that also build natively: the SDL surfaces and
# the C library's generator that it carries (its tests hold them against the
# real ones), its cue table, TGA writer and sample packer; and web_assets, which makes its
# pictures, cues and music with the native decoders (cmake/web.cmake).
add_library(silent_web_host STATIC
  ${CMAKE_SOURCE_DIR}/platform/web/sdl_soft.cpp ${CMAKE_SOURCE_DIR}/platform/web/classic_rand.cpp
  ${CMAKE_SOURCE_DIR}/platform/web/web_cue_table.cpp ${CMAKE_SOURCE_DIR}/platform/web/tga_writer.cpp
  ${CMAKE_SOURCE_DIR}/platform/web/sample_pack.cpp)
target_include_directories(silent_web_host PUBLIC ${CMAKE_SOURCE_DIR}/platform/web)
target_link_libraries(silent_web_host PUBLIC silent_intro)

add_executable(web_assets ${CMAKE_SOURCE_DIR}/platform/web/web_assets.cpp)
target_link_libraries(web_assets PRIVATE silent_web_host)
