# Runs at install time, so that the entry names the prefix actually installed to
# (`cmake --install --prefix` may differ from the configured one). Expects VARNELLE_SOURCE,
# VARNELLE_BINARY, VARNELLE_BINDIR and VARNELLE_DATADIR; relative folders are under the prefix.
foreach(dir VARNELLE_BINDIR VARNELLE_DATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    set(${dir}_FULL "${${dir}}")
  else()
    set(${dir}_FULL "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()

# Exec takes a command line: quote the program when its path needs it, escaping what is
# special inside quotes. Path is a plain string value.
set(program "${VARNELLE_BINDIR_FULL}/varnelle")
if(program MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\\\\\" program "${program}")
  string(REPLACE "\"" "\\\\\"" program "${program}")
  string(REPLACE "`" "\\\\`" program "${program}")
  string(REPLACE "$" "\\\\$" program "${program}")
  set(program "\"${program}\"")
endif()
string(REPLACE "%" "%%" program "${program}")
set(VARNELLE_DESKTOP_EXEC "${program}")
set(path "${VARNELLE_DATADIR_FULL}/varnelle")
string(REPLACE "\\" "\\\\" path "${path}")
set(VARNELLE_DESKTOP_PATH "${path}")

configure_file("${VARNELLE_SOURCE}/varnelle.desktop.in" "${VARNELLE_BINARY}/varnelle.desktop" @ONLY)
file(INSTALL DESTINATION "${VARNELLE_DATADIR_FULL}/applications" TYPE FILE
     FILES "${VARNELLE_BINARY}/varnelle.desktop")
