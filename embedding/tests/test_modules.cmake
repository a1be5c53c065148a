# Small application modules the loader tests open at run time. They are named like the real
# module (*.so on every platform) and land next to the test program, which finds them there.
set(ORV_TEST_MODULES "")
foreach(kind IN ITEMS ok refuses short core nosym)
  set(m orv_test_module_${kind})
  add_library(${m} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_module.cpp)
  target_link_libraries(${m} PRIVATE orv_embedding)
  set_target_properties(${m} PROPERTIES PREFIX "" SUFFIX ".so" CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(CMAKE_CROSSCOMPILING)
    target_link_options(${m} PRIVATE -static)
  endif()
  list(APPEND ORV_TEST_MODULES ${m})
endforeach()
target_compile_definitions(orv_test_module_ok PRIVATE ORV_TEST_MODULE_KIND=0)
target_compile_definitions(orv_test_module_refuses PRIVATE ORV_TEST_MODULE_KIND=1)
target_compile_definitions(orv_test_module_short PRIVATE ORV_TEST_MODULE_KIND=2)
target_compile_definitions(orv_test_module_core PRIVATE ORV_TEST_MODULE_KIND=3)
target_compile_definitions(orv_test_module_nosym PRIVATE ORV_TEST_MODULE_KIND=0
                           ORV_TEST_MODULE_WITHOUT_SYMBOL)
if(TARGET embedding_module_library_test)
  add_dependencies(embedding_module_library_test ${ORV_TEST_MODULES})
endif()
