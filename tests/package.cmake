# Builds the .deb from this tree and judges it with the distribution's
# validators; own label, so the sanitizer build (unit tests only) skips it.
add_test(NAME package.deb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/package_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(package.deb PROPERTIES LABELS package TIMEOUT 300)
