# Video modules of other contracts (tests/fake_video_module.cpp), which the
# recording's tests put beside a copy of the program in place of its own.
foreach(variant old_contract other_interface)
  add_library(fake_video_${variant} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/fake_video_module.cpp)
  set_target_properties(fake_video_${variant} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden)
  add_dependencies(record_intro_test fake_video_${variant})
endforeach()
target_compile_definitions(fake_video_other_interface PRIVATE FAKE_INTERFACE=1)
