# Fails if the library holds anything of the Windows side's stand-in: its symbols (and those of
# the low seam it implements), pugixml, or its fixture texts, narrow or as wide text. Every
# finding is listed.
execute_process(COMMAND ${NM} -C ${LIBRARY} OUTPUT_VARIABLE table ERROR_VARIABLE nm_error
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}: ${nm_error}")
endif()
if(NOT table MATCHES "SetupJumpList")
  # A stripped library: the dynamic table is what is left to look in.
  execute_process(COMMAND ${NM} -C -D ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT table MATCHES "SetupJumpList")
    message(FATAL_ERROR "no symbol table in ${LIBRARY} to look in")
  endif()
endif()
set(findings "")
string(REGEX MATCHALL "[^\n]*(vexal::standin::|vexal::platform::|pugi::)[^\n]*" symbols "${table}")
if(symbols)
  list(LENGTH symbols count)
  list(GET symbols 0 first)
  string(APPEND findings "\n${count} stand-in symbols, the first: ${first}")
endif()

file(READ ${LIBRARY} bytes HEX)
set(texts "/opt/vexal/Vexal Client/vexal.exe" "Vexal.Client_8wekyb3d8bbwe" "libpugixml")
foreach(text IN LISTS texts)
  string(HEX "${text}" narrow)
  # wchar_t is 32 bits here: each ASCII character is followed by three zero bytes.
  string(REGEX REPLACE "(..)" "\\1000000" wide "${narrow}")
  foreach(form narrow wide)
    string(FIND "${bytes}" "${${form}}" at)
    if(NOT at EQUAL -1)
      string(APPEND findings "\nthe stand-in's text \"${text}\" (${form})")
    endif()
  endforeach()
endforeach()
if(findings)
  message(FATAL_ERROR "${LIBRARY} holds the stand-in:${findings}")
endif()
