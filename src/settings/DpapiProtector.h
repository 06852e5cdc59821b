#pragma once
// Windows' per-user data protection (DPAPI), without Qt, so that it compiles
// and is tried with nothing but a Windows C++ compiler: the settings call it
// on Windows, and a small test program runs it under Wine.
#include <string>
#include <vector>

namespace trellant::dpapi {

using Blob = std::vector<unsigned char>;

// The outcome of a call: ok, or the Windows error code (GetLastError()).
struct Result {
    bool ok = false;
    unsigned long error = 0;
};

// Protects `plain` for the current Windows user. The blob also carries this
// program's own entropy, so a value another program protected for the same
// user is not taken for one of ours. No window ever asks anything
// (CRYPTPROTECT_UI_FORBIDDEN).
Result Protect(const std::string &plain, Blob &blob);

// Recovers what Protect() protected. Fails (and leaves `plain` empty) for a
// blob of another user, another computer, another program's entropy, or
// one that has been altered or cut short; never reads outside `blob`.
Result Unprotect(const Blob &blob, std::string &plain);

// As Protect() and Unprotect(), with the entropy given; the test program
// uses these to make a value that another program protected.
Result ProtectWithEntropy(const std::string &plain, const std::string &entropy, Blob &blob);
Result UnprotectWithEntropy(const Blob &blob, const std::string &entropy, std::string &plain);

// Overwrites the bytes of a clear password before its memory is given back,
// in a way the compiler does not drop.
void Wipe(std::string &text);

} // namespace trellant::dpapi
