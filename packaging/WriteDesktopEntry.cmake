# Runs at install time: writes errandor.desktop into the installed program
# folder, with the folder's own absolute paths, so the launcher starts the
# program from wherever the folder was installed. The folder is known only
# now (`cmake --install --prefix` may change it), so the file cannot be made
# at configure time.

set(folder "${CMAKE_INSTALL_PREFIX}")

# A desktop entry value is a string: a backslash is written twice.
function(desktop_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Exec: the program quoted as one argument, with '"', '`', '$' and '\'
# escaped inside the quotes and '%' doubled (field codes start with '%'); the
# result is then written as a string like every other value.
set(program "${folder}/errandor")
string(REPLACE "\\" "\\\\" program "${program}")
string(REPLACE "\"" "\\\"" program "${program}")
string(REPLACE "`" "\\`" program "${program}")
string(REPLACE "$" "\\$" program "${program}")
string(REPLACE "%" "%%" program "${program}")
desktop_string(DESKTOP_EXEC "\"${program}\"")
desktop_string(DESKTOP_PATH "${folder}")
desktop_string(DESKTOP_ICON "${folder}/errandor.svg")

set(target "$ENV{DESTDIR}${folder}/errandor.desktop")
message(STATUS "Installing: ${target}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/errandor.desktop.in" "${target}" @ONLY)
# install_manifest.txt is written from this list once every install rule has
# run; file(INSTALL) adds its files to it, without DESTDIR, and so does this.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${folder}/errandor.desktop")
