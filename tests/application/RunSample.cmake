# Runs PROGRAM with the sample game SAMPLE in its Resources folder for 30 frames; EXPECT_LINE, when
# given, must show in the log as well, ABSENT_LINE must not.
get_filename_component(bin_dir "${PROGRAM}" DIRECTORY)
file(COPY "${SAMPLE}/" DESTINATION "${bin_dir}/Resources")
execute_process(COMMAND "${PROGRAM}" --frames 30
  WORKING_DIRECTORY "${bin_dir}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}, expected 0")
endif()
foreach(line ${EXPECT_LINE} "JS: web-adapter ready" "JS: hello: main.js loaded" "JS: hello: first tick at" "JS: hello: 30 frames, exiting")
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing log line: ${line}")
  endif()
endforeach()
foreach(line ${ABSENT_LINE})
  string(FIND "${out}" "${line}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "unexpected log line: ${line}")
  endif()
endforeach()
