# What `make install` puts where, relative to the prefix. Read by the install rules of
# CMakeLists.txt and by uninstall.cmake, so the two never disagree.
set(QEL_BIN_DIR bin)
set(QEL_PROGRAMS qelshell readqel bytefix prepqel)
set(QEL_DATA_DIR share/qel)          # MANUAL.QEL; readqel looks here from PREFIX/bin
set(QEL_MAN_DIR share/man/man1)
set(QEL_MAN_PAGES qelshell.1 readqel.1 bytefix.1 prepqel.1)
set(QEL_DOC_DIR share/doc/qel)
set(QEL_INSTALLED_FILES)
foreach(program ${QEL_PROGRAMS})
  list(APPEND QEL_INSTALLED_FILES ${QEL_BIN_DIR}/${program})
endforeach()
list(APPEND QEL_INSTALLED_FILES ${QEL_DATA_DIR}/MANUAL.QEL ${QEL_DOC_DIR}/README.md)
foreach(page ${QEL_MAN_PAGES})
  list(APPEND QEL_INSTALLED_FILES ${QEL_MAN_DIR}/${page})
endforeach()
# Directories that belong to the package alone, removed when empty.
set(QEL_OWN_DIRS ${QEL_DATA_DIR} ${QEL_DOC_DIR})
