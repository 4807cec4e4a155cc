/*
 * Shifts password bytes by key characters picked on a walk that depends on the length alone, so
 * the same walk, subtracting, undoes it.
 */
#include "inet/password_scramble.h"

namespace dm {

namespace {

// 23 characters; the walk may also land on the NUL after them.
constexpr char scramble_key[] = "Dovrel;Mail#Qx7-Pw:z2Kv";
static_assert(sizeof scramble_key == 24);
constexpr int key_length = 23;

template <typename Step>
void walk(std::size_t n, Step step) {
    // The modulus is 2 to 6 and the start 0 to 16. For 8 bytes they are 5 and 8, so the first key
    // position is 13.
    int modulus = static_cast<int>(n % 5) + 2;
    int p = static_cast<int>(n % 17);
    int s = modulus;
    for (std::size_t i = 0; i < n; ++i) {
        p += s;
        // Position 23 gives k 0 and step 1; beyond it the walk restarts at s.
        if (p > key_length) p = s;
        signed char k = static_cast<signed char>(scramble_key[p]);
        step(i, static_cast<unsigned char>(k));
        s = (k % modulus) + 1;
    }
}

}  // namespace

std::string scramble_password(std::string_view plain) {
    std::string out(plain);
    walk(out.size(), [&](std::size_t i, unsigned char k) {
        out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) + k);
    });
    out += '\xFF';
    return out;
}

std::string unscramble_password(std::string_view stored) {
    std::size_t n = 0;
    while (n < stored.size() && stored[n] != '\0' && stored[n] != '\xFF') ++n;
    std::string out(stored.substr(0, n));
    walk(n, [&](std::size_t i, unsigned char k) {
        out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) - k);
    });
    return out;
}

}  // namespace dm
