#pragma once
// Whether Chromium's sandbox must be switched off for the web engine to start at all: on Linux it
// refuses to run as root with the sandbox on.
namespace qm::qt {

bool webSandboxMustBeDisabled();

}  // namespace qm::qt
