// Where a later start of the program finds the board this user runs: a local socket's name
// that only this user can reach, and the claim that makes one board, the first started, the
// one that listens there.
#pragma once

#include <memory>
#include <string>

namespace quellon::os {

// Held by the board that listens, for as long as it runs; let go when destroyed, and by the
// system when the process ends, however it ends.
class RemoteClaim {
  public:
    virtual ~RemoteClaim() = default;
};

// The local socket's name for this user: a path in a folder only this user may enter (Linux),
// a pipe name of this user's logon session (Windows); empty where no such place can be had.
std::string RemoteName();

// The claim on `name`; nullptr while another board of this user holds it.
std::unique_ptr<RemoteClaim> ClaimRemote(const std::string& name);

}  // namespace quellon::os
