#pragma once
// Windows: the named pipe through which a refused copy of the client asks the running copy of the
// same account and session to show its window. Pipe names are one namespace for the whole machine,
// so the name alone proves nothing: the pipe is made as its first instance, open to this account
// only, and each end checks who runs at the other.
#include <cstdint>
#include <string>

namespace qm::os {

// "quillmere-activate-<this account's SID>-<this session's number>"; empty when the process's
// account cannot be read.
std::string activationPipeName();

// Creates the first instance of the pipe \\.\pipe\<name>, which only this account may open or add
// instances to; the instance's handle, or 0 when the name is taken already (another account's, or
// a running copy's) or on any error. Close it with closeActivationPipe.
std::intptr_t createFirstActivationPipe(const std::string& name);
void closeActivationPipe(std::intptr_t pipe);

// True when the process at the other end of the connected pipe (the client for a server end, the
// server for a client end) runs as this account, in this session.
bool pipePeerIsThisAccount(std::intptr_t pipe);

}  // namespace qm::os
