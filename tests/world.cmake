# The committed mesh tables must be exactly what the generator makes now.
add_test(NAME world.mesh_data_generate
  COMMAND mesh_gen ${CMAKE_BINARY_DIR}/mesh_data_regenerated.cpp)
set_tests_properties(world.mesh_data_generate PROPERTIES FIXTURES_SETUP mesh_data_regenerated LABELS unit)
add_test(NAME world.mesh_data_matches
  COMMAND ${CMAKE_COMMAND} -E compare_files
    ${CMAKE_BINARY_DIR}/mesh_data_regenerated.cpp ${CMAKE_SOURCE_DIR}/src/world/mesh_data.cpp)
set_tests_properties(world.mesh_data_matches PROPERTIES FIXTURES_REQUIRED mesh_data_regenerated LABELS unit)
