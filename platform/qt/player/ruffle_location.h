#pragma once
// Where the bundled Ruffle files (ruffle.js, its chunks and .wasm) are found at run time.
#include <QString>

namespace qm::qt {

// The first folder holding ruffle.js of: ruffle/ in the program's data directory (installed:
// share/quillmere/ruffle; in the build tree: bin/ruffle next to the client), $QUILLMERE_RUFFLE_DIR
// (test programs, which live outside bin/, point it at the build tree's bundle), each only when it is
// a trusted data folder (program_files.h). Empty when none has it.
QString ruffleDirectory();

}  // namespace qm::qt
