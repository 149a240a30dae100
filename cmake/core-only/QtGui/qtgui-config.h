// Found first by the QtCore-only libraries (cmake/ErrandorTargets.cmake): every
// Qt GUI, widget and print header includes this file, so a wrong include stops
// the build here. Windows belong in the window folders (docs/ARCHITECTURE.md).
#error "A QtCore-only library includes a Qt GUI or widget header"
