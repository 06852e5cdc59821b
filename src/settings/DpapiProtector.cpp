#include "settings/DpapiProtector.h"

// windows.h first: dpapi.h relies on its types. NOMINMAX: its min and max
// macros would break std::numeric_limits<>::max().
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <dpapi.h>

#include <limits>

namespace trellant::dpapi {

namespace {

// Fixed for this program: it keeps the password apart from what other
// programs of the same user protect. Changing it makes every stored
// password unreadable.
const char kEntropy[] = "Trellant stored password";

// Shown by tools that list DPAPI blobs.
const wchar_t kDescription[] = L"Trellant";

// DATA_BLOB takes non-const pointers even where it only reads.
DATA_BLOB asBlob(const void *data, size_t size)
{
    return DATA_BLOB {DWORD(size), static_cast<BYTE *>(const_cast<void *>(data))};
}

bool fitsInDword(size_t size)
{
    return size <= std::numeric_limits<DWORD>::max();
}

} // namespace

void Wipe(std::string &text)
{
    if (!text.empty())
        SecureZeroMemory(&text[0], text.size());
    text.clear();
}

Result ProtectWithEntropy(const std::string &plain, const std::string &entropy, Blob &blob)
{
    blob.clear();
    if (!fitsInDword(plain.size()) || !fitsInDword(entropy.size()))
        return {false, ERROR_INVALID_PARAMETER};
    DATA_BLOB in = asBlob(plain.data(), plain.size());
    DATA_BLOB salt = asBlob(entropy.data(), entropy.size());
    DATA_BLOB out {};
    if (!CryptProtectData(&in, kDescription, entropy.empty() ? nullptr : &salt, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {false, GetLastError()};
    blob.assign(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return {true, 0};
}

Result UnprotectWithEntropy(const Blob &blob, const std::string &entropy, std::string &plain)
{
    Wipe(plain);
    if (blob.empty() || !fitsInDword(blob.size()) || !fitsInDword(entropy.size()))
        return {false, ERROR_INVALID_DATA};
    DATA_BLOB in = asBlob(blob.data(), blob.size());
    DATA_BLOB salt = asBlob(entropy.data(), entropy.size());
    DATA_BLOB out {};
    if (!CryptUnprotectData(&in, nullptr, entropy.empty() ? nullptr : &salt, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {false, GetLastError()};
    plain.assign(reinterpret_cast<const char *>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return {true, 0};
}

Result Protect(const std::string &plain, Blob &blob)
{
    return ProtectWithEntropy(plain, kEntropy, blob);
}

Result Unprotect(const Blob &blob, std::string &plain)
{
    return UnprotectWithEntropy(blob, kEntropy, plain);
}

} // namespace trellant::dpapi
