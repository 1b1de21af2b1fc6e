# One interface target carries the flags every project target shares, so the
# strictness of the code base is stated once.
add_library(korvane_flags INTERFACE)
target_compile_features(korvane_flags INTERFACE cxx_std_17)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(korvane_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wold-style-cast)
if(KORVANE_WERROR)
  target_compile_options(korvane_flags INTERFACE -Werror)
endif()
target_compile_definitions(korvane_flags INTERFACE
  QT_NO_KEYWORDS
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_STRICT_ITERATORS
  QT_DISABLE_DEPRECATED_BEFORE=0x050F00)
if(KORVANE_TSAN)
  target_compile_options(korvane_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(korvane_flags INTERFACE -fsanitize=thread)
endif()
if(KORVANE_TSAN AND KORVANE_ASAN)
  message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot be combined; use two build folders")
endif()
if(KORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KORVANE_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Coverage for the fuzzer in every library; only the fuzz targets link libFuzzer's main.
  set(korvane_fuzz_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(korvane_flags INTERFACE ${korvane_fuzz_flags} -fsanitize=fuzzer-no-link -O1)
  target_link_options(korvane_flags INTERFACE ${korvane_fuzz_flags})
endif()
if(KORVANE_ASAN)
  # -O1 keeps the sanitizers' stacks exact while the tests still run at a usable speed,
  # and compiles far faster than -O2 on a two-core CI machine. Every undefined-behaviour
  # report aborts the process, so it fails the test like a memory error does. GCC leaves
  # out-of-range float-to-integer casts out of "undefined" unless asked.
  set(korvane_asan_flags -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  # The instrumentation hides from GCC's flow analysis that a value is set, so it
  # reports "may be used uninitialized" on correct code; the normal build still checks it.
  target_compile_options(korvane_flags INTERFACE ${korvane_asan_flags} -O1 -Wno-maybe-uninitialized)
  target_link_options(korvane_flags INTERFACE ${korvane_asan_flags})
endif()
