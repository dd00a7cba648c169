# The test that the tables committed for the Python and R readers are the
# program's: paddy_tables (TABLES) writes its tables afresh, which must equal
# python/paddy/program_tables.json under SOURCE, and R/make-formats.py
# (run by PYTHON) must find the R package's data file made from them.
set(regenerate "cmake --build --preset release --target program_tables")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${TABLES}" "${WORK}/program_tables.json" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "paddy_tables failed (${status})")
endif()
file(READ "${WORK}/program_tables.json" now)
set(committed "")
if(EXISTS "${SOURCE}/python/paddy/program_tables.json")
  file(READ "${SOURCE}/python/paddy/program_tables.json" committed)
endif()
if(NOT now STREQUAL committed)
  message(FATAL_ERROR "python/paddy/program_tables.json is not the program's tables; to write it again, run: ${regenerate}")
endif()
execute_process(COMMAND "${PYTHON}" "${SOURCE}/R/make-formats.py" --check RESULT_VARIABLE status
                ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "R/paddy/inst/extdata/formats.csv is not made from the program's tables; to write it again, run: ${regenerate}")
endif()
