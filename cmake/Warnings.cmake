# Every target of ours builds warning-free with these.
add_library(pixhoard_warnings INTERFACE)
target_compile_options(pixhoard_warnings INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
# The dev and tsan presets (and so the test command) turn warnings into errors; the release preset does not,
# so a newer compiler's new warning never stops someone building the program for use.
option(PIXHOARD_WERROR "Treat the compiler's warnings as errors" OFF)
if(PIXHOARD_WERROR)
  target_compile_options(pixhoard_warnings INTERFACE -Werror)
endif()
