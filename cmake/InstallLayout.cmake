# Where `cmake --install` and the package put things: programs in bin/, the private shared
# libraries (the component runtime and the payment component) in <libdir>/tormela/, data in
# share/. Installed programs find those libraries relative to themselves, so an installed
# tree works from any root (the package, a throwaway root, a --prefix).
include(GNUInstallDirs)
set(TORMELA_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/tormela")
file(RELATIVE_PATH TORMELA_PRIVATE_LIBDIR_FROM_BINDIR "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}"
     "${CMAKE_INSTALL_PREFIX}/${TORMELA_PRIVATE_LIBDIR}")
set(CMAKE_INSTALL_RPATH "$ORIGIN/${TORMELA_PRIVATE_LIBDIR_FROM_BINDIR}")
