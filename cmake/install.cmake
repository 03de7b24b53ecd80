# What `cmake --install` puts where: the executable and its video module,
# its man page, desktop entry, icons, AppStream metainfo, documentation,
# and the link and settings entry that make it one of XScreenSaver's.
# Their sources live in dist/ (data/ holds only what is embedded in the
# executable).
include(GNUInstallDirs)

# The icon generator renders the logo mesh with the real renderer.
target_link_libraries(gen_icon PRIVATE silent_world)

# Debian keeps games in /usr/games and their manuals in section 6.
set(SILENT_INSTALL_BINDIR games CACHE STRING "Folder of the executable, relative to the prefix")
set(SILENT_PACKAGE silent-orbit)
set(SILENT_APP_ID org.example.SilentOrbit)
set(SILENT_MAINTAINER "SILENT ORBIT developers <silent-orbit@example.org>")
set(SILENT_ICON_SIZES 48 128 256)
# The date of the release the version names; fixed so packages build the same.
set(SILENT_RELEASE_DATE 2026-12-22)
set(SILENT_RELEASE_DATE_RFC2822 "Tue, 22 Dec 2026 00:00:00 +0000")
set(SILENT_PACKAGE_VERSION ${PROJECT_VERSION})

# The video module lives in a private folder; the program finds it by the
# path from its own folder to that one, fixed here, so that the package's
# layout works wherever it is unpacked and nothing else picks the code.
# Where the system has an architecture's library folder (Debian's
# lib/x86_64-linux-gnu), the private folder is in it: nothing links the
# module, so it needs no ldconfig, and CPack adds ldconfig scripts for any
# shared object right in or one folder below lib/.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(SILENT_MODULE_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/${SILENT_PACKAGE})
else()
  set(SILENT_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/${SILENT_PACKAGE})
endif()
cmake_path(ABSOLUTE_PATH SILENT_INSTALL_BINDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE bin_full)
cmake_path(ABSOLUTE_PATH SILENT_MODULE_DIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE module_full)
file(RELATIVE_PATH module_from_bin ${bin_full} ${module_full})

set(dist ${CMAKE_SOURCE_DIR}/dist)
set(dist_out ${CMAKE_BINARY_DIR}/dist)
configure_file(${dist}/${SILENT_APP_ID}.metainfo.xml.in ${dist_out}/${SILENT_APP_ID}.metainfo.xml @ONLY)
configure_file(${dist}/changelog.in ${dist_out}/changelog @ONLY)
# The manual names the module's folder.
configure_file(${dist}/silent-orbit.6.in ${dist_out}/silent-orbit.6 @ONLY)

# Manuals and changelogs are installed compressed, without a time stamp.
find_program(SILENT_GZIP gzip REQUIRED)
set(gzipped "")
foreach(pair "silent-orbit.6=${dist_out}/silent-orbit.6" "changelog=${dist_out}/changelog")
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 name)
  list(GET parts 1 source)
  add_custom_command(OUTPUT ${dist_out}/${name}.gz
    COMMAND ${SILENT_GZIP} -9 -n -c ${source} > ${dist_out}/${name}.gz
    DEPENDS ${source} VERBATIM)
  list(APPEND gzipped ${dist_out}/${name}.gz)
endforeach()
add_custom_target(dist_files ALL DEPENDS ${gzipped})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${SILENT_PACKAGE})

install(TARGETS silent-orbit RUNTIME DESTINATION ${SILENT_INSTALL_BINDIR})
install(TARGETS silent_video LIBRARY DESTINATION ${SILENT_MODULE_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
target_compile_definitions(silent_record PRIVATE SILENT_VIDEO_MODULE_FROM_BIN="${module_from_bin}")
install(FILES ${dist_out}/silent-orbit.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${dist}/${SILENT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${dist_out}/${SILENT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
foreach(size ${SILENT_ICON_SIZES})
  install(FILES ${dist}/icons/silent-orbit-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
    RENAME silent-orbit.png)
endforeach()
# The README with the picture it shows, where its link finds it.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${dist}/copyright ${dist_out}/changelog.gz
  DESTINATION ${doc_dir})
install(FILES ${CMAKE_SOURCE_DIR}/docs/screenshot.png DESTINATION ${doc_dir}/docs)
install(FILES ${dist}/silent-orbit.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME silent-orbit)

# What Debian's dh_strip removes besides the symbols: the compilers' notes
# in .comment.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(file [[${SILENT_INSTALL_BINDIR}/silent-orbit]] [[${SILENT_MODULE_DIR}/${SILENT_VIDEO_MODULE_FILE}]])
      execute_process(COMMAND [[${CMAKE_OBJCOPY}]] --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"cannot strip .comment from \${file}\")
      endif()
    endforeach()
  endif()")

# XScreenSaver runs its programs from its own folder and lists them in its
# settings with the description of a file named after the program. The link
# is relative, as both lie under the prefix.
set(SILENT_XSCREENSAVER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
cmake_path(ABSOLUTE_PATH SILENT_XSCREENSAVER_DIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE saver_full)
file(RELATIVE_PATH exe_from_saver ${saver_full} ${bin_full}/silent-orbit)
install(CODE "
  set(saver \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${SILENT_XSCREENSAVER_DIR}\")
  file(MAKE_DIRECTORY \"\${saver}\")
  file(CREATE_LINK \"${exe_from_saver}\" \"\${saver}/silent-orbit\" SYMBOLIC)
")
install(FILES ${dist}/silent-orbit.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/xscreensaver/config)
