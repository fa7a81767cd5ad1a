# Installs the menu entry with the game's full path in its Exec line; run by cmake --install
# with desktop_entry (the entry), desktop_exec (the game's path), desktop_staged (the entry
# written out in the build folder) and desktop_dir (where it goes) set.
file(READ "${desktop_entry}" entry)
string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=${desktop_exec}" entry "${entry}")
file(WRITE "${desktop_staged}" "${entry}")
file(INSTALL DESTINATION "${desktop_dir}" TYPE FILE FILES "${desktop_staged}")
