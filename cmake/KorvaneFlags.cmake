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
