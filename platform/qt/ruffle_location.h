#pragma once
// Where the bundled Ruffle files (ruffle.js, its chunks and .wasm) are found at run time.
#include <QString>

namespace qm::qt {

// The first folder holding ruffle.js of: <program dir>/ruffle, $QUILLMERE_RUFFLE_DIR, the build
// tree's bin/ruffle (for test programs, which live outside bin/). Empty when none has it.
QString ruffleDirectory();

}  // namespace qm::qt
