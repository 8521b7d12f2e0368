# Fails unless README.md carries the settings rows generated from core/settings.cmake, verbatim.
# Usage: cmake -DREADME=<README.md> -DROWS=<generated rows> -P check_readme_settings.cmake
file(READ "${README}" readme)
file(READ "${ROWS}" rows)
string(FIND "${readme}" "${rows}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md's settings table is out of date; it must read:\n${rows}")
endif()
