#pragma once
// The installer trust anchors as this installation carries them.
#include <string>

namespace qm::os {

// True when the PEM text holds at least one certificate that parses.
bool pemHoldsCertificate(const std::string& pem);

}  // namespace qm::os
