# The browser build (emcmake cmake): the intro as WebAssembly with the page
# around it, in SILENT_WEB_OUT. The pictures and the music's cues come from
# the native build's web_assets (SILENT_WEB_ASSETS), which also renders the
# music the page plays. SDL's surfaces are our own (platform/web), declared
# by the SDL 1.2 headers of the native build.
set(SILENT_WEB_ASSETS "" CACHE FILEPATH "the native build's web_assets program")
set(SILENT_WEB_OUT "${CMAKE_SOURCE_DIR}/build-web" CACHE PATH "the folder the page is served from")
set(SILENT_WEB_SDL_INCLUDE "/usr/include/SDL" CACHE PATH "the SDL 1.2 headers")
if(NOT EXISTS "${SILENT_WEB_ASSETS}")
  message(FATAL_ERROR "SILENT_WEB_ASSETS must name the native build's web_assets")
endif()

set(gen ${CMAKE_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${gen}/web_resources.cpp ${SILENT_WEB_OUT}/music.pack
  COMMAND ${CMAKE_COMMAND} -E make_directory ${gen} ${SILENT_WEB_OUT}
  COMMAND ${SILENT_WEB_ASSETS} ${gen}/web_resources.cpp ${SILENT_WEB_OUT}/music.pack
  DEPENDS ${SILENT_WEB_ASSETS}
  COMMENT "Pictures, cues and music for the browser")

set(web_dirs src/base src/pixels src/raster src/world src/record include src/intro platform platform/present platform/web)
file(GLOB web_srcs CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/base/*.cpp ${CMAKE_SOURCE_DIR}/src/pixels/*.cpp ${CMAKE_SOURCE_DIR}/src/raster/*.cpp
  ${CMAKE_SOURCE_DIR}/src/world/*.cpp ${CMAKE_SOURCE_DIR}/include/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/web/*.cpp)
# The console and the folder walk of leftovers.cpp (Linux's getdents64) have
# the browser's own stand-ins in platform/web.
list(REMOVE_ITEM web_srcs
  ${CMAKE_SOURCE_DIR}/include/sdlptc_console.cpp ${CMAKE_SOURCE_DIR}/src/base/leftovers.cpp
  ${CMAKE_SOURCE_DIR}/platform/web/web_assets.cpp ${CMAKE_SOURCE_DIR}/platform/web/tga_writer.cpp)
foreach(f cue_mailbox fatal frame_loop frames intro_steps music options scene screenshot textures typewriter)
  list(APPEND web_srcs ${CMAKE_SOURCE_DIR}/src/intro/${f}.cpp)
endforeach()
foreach(f resources clock message_box)
  list(APPEND web_srcs ${CMAKE_SOURCE_DIR}/platform/${f}.cpp)
endforeach()

add_executable(silent-orbit ${web_srcs} ${gen}/web_resources.cpp)
foreach(d ${web_dirs})
  target_include_directories(silent-orbit PRIVATE ${CMAKE_SOURCE_DIR}/${d})
endforeach()
target_include_directories(silent-orbit PRIVATE ${SILENT_WEB_SDL_INCLUDE})
# --version as the native program's: the version and LICENSE's copyright.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE copyright REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) " "" copyright "${copyright}")
target_compile_definitions(silent-orbit PRIVATE SILENT_NO_PNG=1 SILENT_VERSION="${PROJECT_VERSION}"
  SILENT_COPYRIGHT="${copyright}")
target_compile_options(silent-orbit PRIVATE -fno-math-errno)
target_link_options(silent-orbit PRIVATE
  -sENVIRONMENT=web -sINVOKE_RUN=0 -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_web_frame,_web_key
  -sEXPORTED_RUNTIME_METHODS=callMain,FS)
set_target_properties(silent-orbit PROPERTIES SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${SILENT_WEB_OUT})

# The page: copied as it is.
file(GLOB page_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/web/page/*)
foreach(f ${page_files})
  get_filename_component(name ${f} NAME)
  configure_file(${f} ${SILENT_WEB_OUT}/${name} COPYONLY)
endforeach()
