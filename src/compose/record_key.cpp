/*
 * Turns a key into marked hexadecimal text and back, with a per-user secret read from disk on each
 * call. Both directions get the secret from user_secret, but only protect_key lets it be created:
 * a new secret could not open a value sealed under an old one. The two functions agree on one
 * layout, nonce, sealed bytes, tag, so a change to either must be made in both. Nothing is kept in
 * memory between calls.
 */
#include "compose/record_key.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "platform/fs.h"
#include "platform/profile.h"
#include "platform/safe_file.h"

namespace dm {

namespace {

constexpr std::string_view sealed_mark = "~K1:";
constexpr std::size_t secret_size = 32;
constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;

using cipher_ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The user's secret; made when missing and make is set. A file that is
// not the user's own, or that others may read, is not trusted.
std::optional<std::string> user_secret(bool make) {
    std::string path = record_secret_path();
    // O_NOFOLLOW makes the open fail with ELOOP when the last part of the path is a symbolic link.
    // That is not ENOENT, so no new secret is made in that case.
    unique_fd fd = open_fd(path, O_RDONLY | O_NOFOLLOW);
    if (!fd && errno == ENOENT && make) {
        // A directory or file that cannot be made shows as the open below failing.
        (void)make_directories(directory_part(path), 0700);
        std::array<unsigned char, secret_size> fresh{};
        if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) return std::nullopt;
        std::string bytes(reinterpret_cast<const char*>(fresh.data()), fresh.size());
        // A second process making it at the same time wins the race; its
        // secret is then read below.
        (void)write_new_file(path, bytes, 0600);
        // The fresh bytes are not returned directly. Whatever now stands on disk is opened, so a
        // new file passes the same checks as an old one.
        fd = open_fd(path, O_RDONLY | O_NOFOLLOW);
    }
    if (!fd) return std::nullopt;
    struct stat st {};
    // The open descriptor is examined, not the path, so the checks and the read concern the same
    // file even if the name is replaced meanwhile. Mode 0600 passes; 0640 leaves 040 under the
    // mask and fails.
    bool trusted = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                   (st.st_mode & 077) == 0;
    auto bytes = trusted ? read_all(fd.get()) : std::nullopt;
    // The cipher takes the secret as a bare pointer and reads 32 bytes from it, so a shorter file
    // must not get past here.
    if (!bytes || bytes->size() != secret_size) return std::nullopt;
    return bytes;
}

std::string to_hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The loop variable is unsigned so that a byte above 0x7F does not shift to a negative index:
    // 0xC5 gives digits 12 and 5, "C5".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> from_hex(std::string_view text) {
    // An empty text passes and gives an empty string, not nullopt; recover_key catches that with
    // its length check.
    if (text.size() % 2) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = value(text[i]), lo = value(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

std::string record_secret_path() { return path_join(directory_part(profile_path()), "RECORD.KEY"); }

std::optional<std::string> protect_key(std::string_view key) {
    auto secret = user_secret(true);
    if (!secret) return std::nullopt;
    // GCM must not use a nonce twice under one secret, so each call draws a new one. Sealing the
    // same key twice therefore gives two different texts.
    std::array<unsigned char, nonce_size> nonce{};
    if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) return std::nullopt;
    cipher_ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string sealed(key.size() + 16, '\0');
    std::array<unsigned char, tag_size> tag{};
    int n = 0, tail = 0;
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // The order is fixed: the tag exists only after the final step. GCM output is as long as its
    // input, so the 16 spare bytes in sealed are cut off again below.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes_of(*secret), nonce.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out, &n, bytes_of(key), static_cast<int>(key.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + n, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tag_size, tag.data()) != 1)
        return std::nullopt;
    sealed.resize(static_cast<std::size_t>(n + tail));
    // A 16-byte key gives 12 + 16 + 16 = 44 bytes, thus 88 hexadecimal digits and 92 characters
    // with the mark.
    std::string all(reinterpret_cast<const char*>(nonce.data()), nonce.size());
    all += sealed;
    all.append(reinterpret_cast<const char*>(tag.data()), tag.size());
    return std::string(sealed_mark) + to_hex(all);
}

key_recovery recover_key(std::string_view stored, std::string& key) {
    key.clear();
    if (stored.substr(0, sealed_mark.size()) != sealed_mark) {
        key = stored;
        return key_recovery::plain;
    }
    auto all = from_hex(stored.substr(sealed_mark.size()));
    auto secret = user_secret(false);
    // The minimum of 28 bytes keeps the subtraction for the sealed part from wrapping round;
    // exactly 28 leaves that part empty.
    if (!all || all->size() < nonce_size + tag_size || !secret) return key_recovery::lost;
    std::string_view nonce = std::string_view(*all).substr(0, nonce_size);
    std::string_view sealed = std::string_view(*all).substr(nonce_size, all->size() - nonce_size - tag_size);
    std::string tag = all->substr(all->size() - tag_size);
    cipher_ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string plain(sealed.size() + 16, '\0');
    int n = 0, tail = 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // The tag has to be set before the final step, which compares it. Until that step succeeds the
    // bytes in plain are unverified, so key is assigned only afterwards and stays empty on a wrong
    // secret or an altered value.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes_of(*secret), bytes_of(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &n, bytes_of(sealed), static_cast<int>(sealed.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tag_size, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + n, &tail) != 1)
        return key_recovery::lost;
    plain.resize(static_cast<std::size_t>(n + tail));
    key = std::move(plain);
    return key_recovery::recovered;
}

}  // namespace dm
