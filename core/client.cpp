/*
 * Builds paths with the separator the runtime reports.
 */
#include "core/client.h"

#include "core/text_utils.h"

namespace qm {

std::string Client::pathIn(std::string_view directory, std::string_view fileName) const {
    // Terminated because string_view measures a char array up to its null.
    const char separator[2] = {runtime.pathSeparator(), '\0'};
    return joinText({directory, separator, fileName});
}

}  // namespace qm
