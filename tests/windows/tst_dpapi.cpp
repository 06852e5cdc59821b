// Tries the Windows password protection (settings/DpapiProtector) on its
// own: cross-compiled with MinGW-w64 and run under Wine by run.sh, since the
// rest of the program needs Qt for Windows, which Debian does not have.
//
//   tst_dpapi selftest PASSWORD DIR  round trip, damaged and foreign values;
//                                    leaves the protected value in DIR/stored.bin
//   tst_dpapi read FILE PASSWORD     FILE must give back PASSWORD (exit 0)
//   tst_dpapi refuse FILE            FILE must be refused (exit 0)
//
// Exit 0 when every check holds, 1 when one fails (each failure named on
// standard error), 2 for wrong arguments.
#include "settings/DpapiProtector.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using trellant::dpapi::Blob;
namespace dpapi = trellant::dpapi;

namespace {

int failures = 0;

void check(bool ok, const char *what)
{
    std::fprintf(stderr, "%s: %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok)
        ++failures;
}

// The blob as the settings file would keep it (base64 there, raw here):
// only what Protect() returned, never the password.
bool writeBlob(const std::string &path, const Blob &blob)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(blob.data()), std::streamsize(blob.size()));
    return bool(out.flush());
}

bool readBlob(const std::string &path, Blob &blob)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    blob.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Unprotect() must refuse `blob`, and leave nothing in its output.
void expectRefused(const Blob &blob, const char *what)
{
    std::string plain = "left over";
    const dpapi::Result r = dpapi::Unprotect(blob, plain);
    check(!r.ok && r.error != 0 && plain.empty(), what);
}

void selftest(const std::string &password, const std::string &dir)
{
    Blob blob;
    check(dpapi::Protect(password, blob).ok, "protects the password");
    const std::string bytes(blob.begin(), blob.end());
    check(!blob.empty() && bytes.find(password) == std::string::npos,
          "the protected value does not hold the password in clear");

    std::string plain;
    check(dpapi::Unprotect(blob, plain).ok && plain == password, "round trip gives the password back");

    Blob again;
    check(dpapi::Protect(password, again).ok && again != blob, "each protection is salted afresh");

    // UTF-8 beyond ASCII, an embedded NUL and a long value come back byte
    // for byte: the settings keep any password the user typed.
    for (const std::string &odd :
         {std::string("p\xc3\xa4ss w\xc3\xb6rd \xe2\x82\xac"), std::string("a\0b", 3), std::string(4000, 'x')}) {
        Blob b;
        std::string back;
        check(dpapi::Protect(odd, b).ok && dpapi::Unprotect(b, back).ok && back == odd,
              "round trip of a non-ASCII, NUL-holding or long password");
    }

    // Damaged values: cut short, a changed byte in the protected text or in
    // its check value at the end, nothing at all, and bytes that never came
    // from DPAPI.
    Blob cut(blob.begin(), blob.end() - 1);
    expectRefused(cut, "refuses a value cut short by one byte");
    Blob half(blob.begin(), blob.begin() + blob.size() / 2);
    expectRefused(half, "refuses a value cut in half");
    Blob lastByte = blob;
    lastByte.back() ^= 0x01;
    expectRefused(lastByte, "refuses a value whose last byte changed");
    Blob middle = blob;
    middle[middle.size() - 30] ^= 0x80;
    expectRefused(middle, "refuses a value changed inside its protected text");
    expectRefused(Blob(), "refuses an empty value");
    expectRefused(Blob(bytes.size(), 0x41), "refuses bytes that never came from DPAPI");

    // The same user, another program (its own entropy): not ours to read.
    Blob foreign;
    check(dpapi::ProtectWithEntropy(password, "another program", foreign).ok, "protects with another entropy");
    expectRefused(foreign, "refuses a value another program protected for the same user");
    Blob bare;
    check(dpapi::ProtectWithEntropy(password, std::string(), bare).ok, "protects without entropy");
    expectRefused(bare, "refuses a value protected without this program's entropy");

    std::string wiped = password;
    dpapi::Wipe(wiped);
    check(wiped.empty(), "Wipe empties the text");

    check(writeBlob(dir + "\\stored.bin", blob), "writes the protected value for the other checks");
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "selftest" && argc == 4) {
        selftest(argv[2], argv[3]);
    } else if (mode == "read" && argc == 4) {
        Blob blob;
        std::string plain;
        check(readBlob(argv[2], blob) && dpapi::Unprotect(blob, plain).ok && plain == argv[3],
              "a second process of the same user reads the stored value");
    } else if (mode == "refuse" && argc == 3) {
        Blob blob;
        check(readBlob(argv[2], blob) && !blob.empty(), "reads the stored value");
        expectRefused(blob, "refuses a value protected by another user");
    } else {
        std::fprintf(stderr, "usage: tst_dpapi selftest PASSWORD DIR | read FILE PASSWORD | refuse FILE\n");
        return 2;
    }
    std::fprintf(stderr, "%d check(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
