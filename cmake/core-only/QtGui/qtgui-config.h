// Found first by the QtCore-only libraries (cmake/ErrandorTargets.cmake): every
// Qt GUI, widget and print header includes this file, so a wrong include stops
// the build here.
#error "A QtCore-only library includes a Qt GUI or widget header; windows belong in src/ui, src/edit, src/filter, src/print, src/help or src/app"
