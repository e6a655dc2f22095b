#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <string>
#include <vector>

#include "platform/os/log.h"
#include "platform/os/remote.h"
#include "platform/os/wide_win.h"

namespace quellon::os {
namespace {

// This user's security identifier as text ("S-1-5-21-..."); empty when it cannot be had.
std::string UserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    std::string sid;
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        LPWSTR text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            sid = Narrow(text);
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return sid;
}

class MutexClaim final : public RemoteClaim {
  public:
    explicit MutexClaim(HANDLE mutex) : mutex_(mutex) {}
    ~MutexClaim() override { CloseHandle(mutex_); }

  private:
    HANDLE mutex_;
};

}  // namespace

std::string RemoteName() {
    const std::string sid = UserSid();
    if (sid.empty()) {
        QUELLON_LOG(Files, "this user's identity cannot be known: no remote control");
        return {};
    }
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    // The pipe itself admits this user alone (the server sets its access so); the name keeps
    // two users, and two logons of one user, apart.
    return "quellon-remote-" + sid + "-" + std::to_string(session);
}

std::unique_ptr<RemoteClaim> ClaimRemote(const std::string& name) {
    // A named object of the logon session: it goes when its last handle closes, so a killed
    // board leaves nothing that holds the next one back.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, Widen("Local\\" + name).c_str());
    if (mutex == nullptr) {
        QUELLON_LOG(Files, "cannot make the remote claim: error " << GetLastError());
        return nullptr;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return nullptr;
    }
    return std::make_unique<MutexClaim>(mutex);
}

}  // namespace quellon::os
