# The readers of outside data under fuzzing. The normal build replays every seed and every
# input that once failed (tests/fuzz/seeds/<reader>, tests/fuzz/regressions/<reader>);
# a clang build with KORVANE_FUZZ=ON adds one libFuzzer target per reader, which
# scripts/fuzz builds and runs.
add_library(korvane_reader_checks STATIC ${CMAKE_CURRENT_LIST_DIR}/reader_checks.cpp)
target_link_libraries(korvane_reader_checks PUBLIC korvane_infrastructure)
target_include_directories(korvane_reader_checks PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

korvane_add_test_executable(korvane_fuzz_replay_tests korvane_test_main_core korvane_reader_checks
  fuzz/fuzz_replay_test.cpp)
target_compile_definitions(korvane_fuzz_replay_tests PRIVATE KORVANE_FUZZ_INPUTS="${CMAKE_CURRENT_LIST_DIR}")

if(KORVANE_FUZZ)
  foreach(reader image_header ytdlp_record ytdlp_output ffmpeg_output version_text m3u_playlist)
    add_executable(korvane_fuzz_${reader} ${CMAKE_CURRENT_LIST_DIR}/fuzz_target.cpp)
    target_compile_definitions(korvane_fuzz_${reader} PRIVATE KORVANE_FUZZ_READER="${reader}")
    target_link_libraries(korvane_fuzz_${reader} PRIVATE korvane_reader_checks)
    target_link_options(korvane_fuzz_${reader} PRIVATE -fsanitize=fuzzer)
    set_target_properties(korvane_fuzz_${reader} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endif()
