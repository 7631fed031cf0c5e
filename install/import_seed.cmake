# Install step: writes registry-seed.reg for the installation folder and imports it into the
# registry store the programs will read (BRINDLEWICK_REGISTRY_DIR, or the machine's own, which
# needs root). A staged install (DESTDIR, for packaging) only writes the file; the package's own
# install step imports it.
set(folder "${CMAKE_INSTALL_PREFIX}")
set(seed "${folder}/registry-seed.reg")
file(READ "${FOLIVANT_SEED_TEMPLATE}" text)
# A REGEDIT4 string holds "\" and the quote escaped.
function(regedit_escape out value)
  string(REPLACE "\\" "\\\\" escaped "${value}")
  string(REPLACE "\"" "\\\"" escaped "${escaped}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()
regedit_escape(escaped "${folder}")
string(REPLACE "@FOLIVANT_DIR@" "${escaped}" text "${text}")
regedit_escape(escaped "${FOLIVANT_GS_LIB_PATH}")
string(REPLACE "@GS_LIB_PATH@" "${escaped}" text "${text}")
regedit_escape(escaped "${FOLIVANT_GS_FONT_PATH}")
string(REPLACE "@GS_FONT_PATH@" "${escaped}" text "${text}")
message(STATUS "Installing: $ENV{DESTDIR}${seed}")
file(WRITE "$ENV{DESTDIR}${seed}" "${text}")
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "Staged install: ${seed} is to be imported with \"${folder}/reg import\"")
  return()
endif()
execute_process(COMMAND "${folder}/reg" import "${seed}"
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The settings could not be written into the registry store:\n${errors}"
    "Install as root, or set BRINDLEWICK_REGISTRY_DIR to a folder of your own.")
endif()
message(STATUS "Imported the settings into the registry store")
