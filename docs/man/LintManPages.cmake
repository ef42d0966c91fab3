# Fails unless every page is clean under `mandoc -T lint` and `groff -ww -z -man`.
# Usage: cmake -DMANDOC=<mandoc> -DGROFF=<groff> -DPAGES=<page;page;...> -P LintManPages.cmake
foreach(tool IN ITEMS MANDOC GROFF)
  if(NOT ${tool})
    string(TOLOWER ${tool} name)
    message(FATAL_ERROR "${name} not found: the man page check needs mandoc and groff-base")
  endif()
endforeach()

set(failed FALSE)
foreach(page IN LISTS PAGES)
  execute_process(COMMAND ${MANDOC} -T lint -W style ${page}
    RESULT_VARIABLE mandoc_status OUTPUT_VARIABLE mandoc_output ERROR_VARIABLE mandoc_output)
  # groff's ASCII-like device comes with groff-base; the default device (PostScript) does not.
  execute_process(COMMAND ${GROFF} -ww -z -man -Tutf8 ${page}
    RESULT_VARIABLE groff_status OUTPUT_VARIABLE groff_output ERROR_VARIABLE groff_output)
  if(NOT mandoc_status EQUAL 0 OR NOT mandoc_output STREQUAL "" OR
     NOT groff_status EQUAL 0 OR NOT groff_output STREQUAL "")
    message(SEND_ERROR "${page}:\n${mandoc_output}${groff_output}")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "man pages with lint messages")
endif()
list(LENGTH PAGES count)
message(STATUS "${count} man pages lint-clean")
