# The parser and mesh builder tests: one list for the Linux build (tests/xfile) and the Windows
# build run under Wine (tests/wine/units).
set(VARNELLE_XFILE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/binary_compressed_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/corpus_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mesh_builder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/out_of_memory_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parallel_text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sizes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_parser_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workers_test.cpp)
