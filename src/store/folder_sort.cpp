#include "store/folder_sort.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#include "platform/huge_pages.h"

namespace dm {
namespace {

// Upper case in the ANSI set (Windows-1252): ASCII letters, the accented
// small letters 0xE0-0xFE (not the division sign 0xF7), and the four
// letters whose capitals lie in 0x80-0x9F.
constexpr std::array<unsigned char, 256> make_upper() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
    for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 32);
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7) t[c] = static_cast<unsigned char>(c - 32);
    t[0x9A] = 0x8A;
    t[0x9C] = 0x8C;
    t[0x9E] = 0x8E;
    t[0xFF] = 0x9F;
    return t;
}
constexpr std::array<unsigned char, 256> upper = make_upper();

bool is_blank(char c) { return c == ' ' || c == '\t'; }

int compare_nocase(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int x = upper[static_cast<unsigned char>(a[i])], y = upper[static_cast<unsigned char>(b[i])];
        if (x != y) return x - y;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int newer_first(const message_summary& a, const message_summary& b) {
    return a.date_value > b.date_value ? -1 : a.date_value < b.date_value ? 1 : 0;
}

// A record of the radix sort: a key of W 64-bit words (k[0] first), the
// entry's position in the list, and for text keys the text's length and
// the line's rank (len: length in the low byte, rank above).
template <int W>
struct record {
    std::uint64_t k[W];
    std::uint32_t pos;
    std::uint32_t len;
};

// `width` bits of a record's key from bit `at` (0 = the most significant
// bit of k[0]); a digit never crosses from one word into the next.
template <int W>
unsigned digit(const record<W>& r, int at, int width) {
    std::uint64_t w = r.k[at / 64];
    int shift = 64 - (at % 64) - width;
    return static_cast<unsigned>(w >> shift) & ((1u << width) - 1);
}

// Room for n records that are written before they are read, allocated
// without clearing (the records are plain data) and in huge pages where
// the kernel has them free: fresh room then costs little more than its
// first writes.
template <class T>
struct room {
    std::unique_ptr<T[]> data;
    std::size_t capacity = 0;
    T* get(std::size_t n) {
        if (n > capacity) {
            data.reset();
            data.reset(new T[n]);
            advise_huge_pages(data.get(), n * sizeof(T));
            capacity = n;
        }
        return data.get();
    }
};

// The key of a line packed into one number: the parts of its order, each
// cut to the bits its range in the list needs, above the line's position.
// Most keys fit in 64 bits; a key of four parts may need more.
__extension__ using wide_key = unsigned __int128;
constexpr int max_parts = 4;

// Buffers the sort keeps between calls, so that sorting a long list does
// not pay for fresh memory each time.
struct scratch {
    room<record<5>> ta, tb;
    room<std::uint64_t> keys, other_keys;
    room<wide_key> wide_keys, other_wide_keys;
    room<std::uint32_t> parts;  // max_parts per line
    std::vector<message_summary> sorted;
    std::vector<std::uint32_t> positions;
    std::vector<std::uint8_t> ties;
};
scratch& buffers() {
    static scratch s;
    return s;
}
constexpr std::size_t text_width = 36;

// The first key bit (from `at`) in which the records differ, or 64 * W
// when their keys are all equal.
template <int W>
int first_difference(const record<W>* a, std::size_t n, int at) {
    for (int w = at / 64; w < W; ++w) {
        std::uint64_t diff = 0;
        for (std::size_t i = 1; i < n; ++i) diff |= a[i].k[w] ^ a[0].k[w];
        if (w == at / 64 && at % 64) diff &= ~std::uint64_t(0) >> (at % 64);
        if (diff) return 64 * w + __builtin_clzll(diff);
    }
    return 64 * W;
}

template <int W>
bool key_less(const record<W>& a, const record<W>& b) {
    for (int w = 0; w < W; ++w)
        if (a.k[w] != b.k[w]) return a.k[w] < b.k[w];
    return false;
}

// Sorts the n records at x by key, keeping the order of records with equal
// keys (they come in ascending position, and every step below is stable),
// and leaves the result in x, or in y when into_y. A most-significant-digit
// radix sort on bytes: each bucket starts at the first byte its keys
// differ in, is distributed from one buffer into the other, and small
// buckets go to an insertion sort.
template <int W>
void sort_records(record<W>* x, record<W>* y, std::size_t n, int at, bool into_y) {
    constexpr std::size_t small = 32;
    auto finish = [&] {
        if (into_y) std::copy(x, x + n, y);
    };
    if (n < 2) return finish();
    if (n <= small) {
        for (std::size_t i = 1; i < n; ++i) {
            record<W> r = x[i];
            std::size_t j = i;
            for (; j > 0 && key_less(r, x[j - 1]); --j) x[j] = x[j - 1];
            x[j] = r;
        }
        return finish();
    }
    at = first_difference(x, n, at) / 8 * 8;
    if (at >= 64 * W) return finish();  // all keys equal: already in order
    std::uint32_t count[257] = {};
    for (std::size_t i = 0; i < n; ++i) ++count[digit(x[i], at, 8) + 1];
    for (int d = 1; d <= 256; ++d) count[d] += count[d - 1];
    std::uint32_t next[256];
    std::copy(count, count + 256, next);
    for (std::size_t m = 0; m < n; ++m) y[next[digit(x[m], at, 8)]++] = x[m];
    // The buckets now lie in y; each is sorted back into x unless the
    // result belongs in y.
    for (int d = 0; d < 256; ++d)
        if (count[d + 1] > count[d])
            sort_records(y + count[d], x + count[d], count[d + 1] - count[d], at + 8, !into_y);
}

template <int W>
void sort_records(record<W>* a, record<W>* scratch, std::size_t n, int at) {
    sort_records(a, scratch, n, at, false);
}

// Sorts n keys by their bits from low_bits up to high_bits (the bits
// below low_bits hold each key's position in the list, so equal keys keep
// their order), a byte at a time from the least significant. The counts
// of every byte are taken in one pass over the keys, and a byte in which
// all keys agree is skipped. Answers the buffer that holds the result:
// keys or other.
template <class K>
K* sort_packed_keys(K* keys, K* other, std::size_t n, int low_bits, int high_bits) {
    constexpr int most_bytes = sizeof(K);
    const int bytes = (high_bits - low_bits + 7) / 8;
    std::uint32_t count[most_bytes][256] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const K k = keys[i] >> low_bits;
        for (int b = 0; b < bytes; ++b) ++count[b][static_cast<unsigned>(k >> (8 * b)) & 255];
    }
    for (int b = 0; b < bytes; ++b) {
        const int shift = low_bits + 8 * b;
        std::uint32_t* c = count[b];
        if (c[static_cast<unsigned>(keys[0] >> shift) & 255] == n) continue;
        std::uint32_t sum = 0;
        for (int d = 0; d < 256; ++d) {
            const std::uint32_t here = c[d];
            c[d] = sum;
            sum += here;
        }
        for (std::size_t i = 0; i < n; ++i) other[c[static_cast<unsigned>(keys[i] >> shift) & 255]++] = keys[i];
        std::swap(keys, other);
    }
    return keys;
}

// The line's rank byte and 31 characters of its upper-cased text from
// `from`, big-endian in the first four key words (a shorter text is padded
// with zeros, which sort before every character).
constexpr std::size_t text_key_chars = 31;
// Eight bytes upper-cased at once: ASCII letters lose 0x20, other bytes
// (when any is 0x80 or above) go through the table.
[[gnu::always_inline]] inline std::uint64_t upper_word(std::uint64_t x) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
    if (x & high) {
        unsigned char b[8];
        std::memcpy(b, &x, 8);
        for (unsigned char& c : b) c = upper[c];
        std::memcpy(&x, b, 8);
        return x;
    }
    // Each byte is below 0x80, so adding to it never carries into the next.
    const std::uint64_t from_a = x + ones * (0x80 - 'a'), past_z = x + ones * (0x80 - 'z' - 1);
    return x - ((from_a & ~past_z & high) >> 2);
}

void text_key(std::uint8_t rank, std::string_view text, std::size_t from, record<5>& r) {
    unsigned char b[32] = {};
    b[0] = rank;  // below 'a': upper-casing leaves it
    if (from < text.size()) std::memcpy(b + 1, text.data() + from, std::min(text.size() - from, text_key_chars));
    for (int w = 0; w < 4; ++w) {
        std::uint64_t v;
        std::memcpy(&v, b + 8 * w, 8);
        r.k[w] = __builtin_bswap64(upper_word(v));
    }
}

std::uint8_t rank_of(const message_summary& s, bool unread_first) {
    std::uint8_t r = 0;
    if (s.file_name.empty()) r |= 4;
    if (unread_first && (s.flags & flag_read)) r |= 2;
    if (!(s.flags & flag_urgent)) r |= 1;
    return r;
}

}  // namespace

int sort_order_of(std::int32_t folder_display) {
    int order = folder_display & 0xFF;
    return order < sort_order_count ? order : sort_date;
}

bool unread_first_of(std::int32_t folder_display) { return (folder_display & sort_unread_first) != 0; }

std::string_view subject_for_sorting(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    if (s.size() >= 3 && upper[static_cast<unsigned char>(s[0])] == 'R' &&
        upper[static_cast<unsigned char>(s[1])] == 'E' && s[2] == ':') {
        s.remove_prefix(3);
        while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    }
    return s;
}

int compare_summaries(const message_summary& a, const message_summary& b, int order, bool unread_first) {
    std::uint8_t ra = rank_of(a, unread_first), rb = rank_of(b, unread_first);
    if (ra != rb) return ra < rb ? -1 : 1;
    auto sender = [&] { return compare_nocase(a.sender.view(), b.sender.view()); };
    auto subject = [&] {
        return compare_nocase(subject_for_sorting(a.subject.view()), subject_for_sorting(b.subject.view()));
    };
    int c = 0;
    switch (order) {
        case sort_date:
            if ((c = newer_first(a, b)) != 0) return c;
            return sender();
        case sort_reverse_date:
            return -newer_first(a, b);
        case sort_subject_reverse_date:
            if ((c = subject()) != 0) return c;
            return -newer_first(a, b);
        case sort_sender:
            if ((c = sender()) != 0) return c;
            return newer_first(a, b);
        case sort_subject_date:
            if ((c = subject()) != 0) return c;
            if ((c = newer_first(a, b)) != 0) return c;
            return sender();
        case sort_colour:
            if (a.colour != b.colour) return a.colour > b.colour ? -1 : 1;
            return -newer_first(a, b);
    }
    return 0;
}

namespace {

// Fills the text records of the lines at positions[0, n): the rank, the
// text's first 31 characters and the date key.
template <class Text>
void fill_text_records(const std::vector<message_summary>& list, const std::uint32_t* positions, std::size_t n,
                       bool with_rank, bool unread_first, Text text, std::uint64_t (*date_key)(std::int32_t),
                       record<5>* out) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t pos = positions ? positions[i] : static_cast<std::uint32_t>(i);
        const message_summary& s = list[pos];
        std::string_view t = text(s);
        std::size_t len = std::min(t.size(), text_width);
        record<5>& r = out[i];
        const std::uint8_t rank = with_rank ? rank_of(s, unread_first) : 0;
        text_key(rank, t, 0, r);
        r.k[4] = date_key ? date_key(s.date_value) : 0;
        r.pos = pos;
        r.len = static_cast<std::uint32_t>(len) | static_cast<std::uint32_t>(rank) << 8;
    }
}

bool same_text_key(const record<5>& a, const record<5>& b) {
    return a.k[0] == b.k[0] && a.k[1] == b.k[1] && a.k[2] == b.k[2] && a.k[3] == b.k[3];
}

// Sorts n text records by rank, text and date key, stably. Texts that
// agree in their first 31 characters and are longer are told apart by the
// rest. With ties, ties[i] tells whether record i equals the one before in
// all of it.
template <class Text>
void sort_text_records(const std::vector<message_summary>& list, record<5>* a, record<5>* b, std::size_t n,
                       Text text, std::uint8_t* ties) {
    sort_records(a, b, n, 0);
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        bool longer = (a[i].len & 0xFF) > text_key_chars;
        for (; j < n && same_text_key(a[j], a[i]); ++j)
            if ((a[j].len & 0xFF) > text_key_chars) longer = true;
        if (j - i > 1 && longer) {
            for (std::size_t m = i; m < j; ++m)
                text_key(static_cast<std::uint8_t>(a[m].len >> 8), text(list[a[m].pos]), text_key_chars, a[m]);
            sort_records(a + i, b + i, j - i, 0);
        }
        if (ties) {
            ties[i] = 0;
            for (std::size_t m = i + 1; m < j; ++m) ties[m] = same_text_key(a[m], a[m - 1]) && a[m].k[4] == a[m - 1].k[4];
        }
        i = j;
    }
}

std::uint32_t older_first_key(std::int32_t date) { return static_cast<std::uint32_t>(date) ^ 0x80000000u; }
std::uint32_t newer_first_key(std::int32_t date) { return ~older_first_key(date); }


// The texts the orders compare (as lambdas, so that the code they are
// handed to is made for each).
constexpr auto sender_text = [](const message_summary& s) { return s.sender.view(); };
constexpr auto subject_text = [](const message_summary& s) { return subject_for_sorting(s.subject.view()); };

// Lines whose keys tie in the orders that end with the sender (date;
// subject and date) are put in order by their senders: each run of tied
// lines is sorted by the sender's key, stably, so that lines equal in
// everything keep their order in the list.
void break_ties_by_sender(const std::vector<message_summary>& list, std::vector<std::uint32_t>& positions,
                          const std::vector<std::uint8_t>& ties, scratch& sc) {
    const std::size_t n = positions.size();
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && ties[j]) ++j;
        const std::size_t run = j - i;
        if (run > 1) {
            record<5>* ta = sc.ta.get(run);
            fill_text_records(list, positions.data() + i, run, false, false, sender_text, nullptr, ta);
            sort_text_records(list, ta, sc.tb.get(run), run, sender_text, nullptr);
            for (std::size_t m = 0; m < run; ++m) positions[i + m] = ta[m].pos;
        }
        i = j;
    }
}

// A text's bytes as five little-endian words, zero past its end.
struct text_words {
    std::uint64_t w[5];
    bool operator==(const text_words& o) const {
        return w[0] == o.w[0] && w[1] == o.w[1] && w[2] == o.w[2] && w[3] == o.w[3] && w[4] == o.w[4];
    }
};
static_assert(sizeof(text_words) > fixed_text<30>::capacity, "a sender fits whole");
static_assert(sizeof(text_words) > fixed_text<36>::capacity, "a subject fits whole");

// The words of the text that begins `skip` bytes into a field of N bytes
// at p and is `size` bytes long. The field is read as whole words in
// place (the last may reach up to 7 bytes past it: the caller keeps that
// inside the summary) and shifted to the text's start in registers: no
// copy through a buffer, whose partial stores would stall the loads that
// follow, and no branch on the text's length.
template <std::size_t N>
[[gnu::always_inline]] inline text_words words_at(const unsigned char* p, std::size_t skip, std::size_t size) {
    constexpr std::size_t field_words = (N + 7) / 8;
    std::uint64_t in[field_words + 2] = {};
    for (std::size_t i = 0; i < field_words; ++i) std::memcpy(&in[i], p + 8 * i, 8);
    const std::size_t q = skip / 8;
    const unsigned bits = static_cast<unsigned>(8 * (skip % 8));
    text_words r;
    for (std::size_t i = 0; i < 5; ++i) {
        const std::uint64_t lo = i + q < field_words ? in[i + q] : 0;
        const std::uint64_t hi = i + q + 1 < field_words ? in[i + q + 1] : 0;
        // hi << (64 - bits) in two steps, so that a shift of 0 needs no test
        const std::uint64_t w = lo >> bits | (hi << 1) << (63 - bits);
        const std::size_t valid = size > 8 * i ? size - 8 * i : 0;
        r.w[i] = valid >= 8 ? w : w & ((std::uint64_t{1} << (8 * valid)) - 1);
    }
    return r;
}

// The text as the sort compares it: upper-cased and big-endian, so that
// comparing the words compares the texts (a shorter text sorts before a
// longer one it begins).
text_words fold(const text_words& raw) {
    text_words f;
    for (int i = 0; i < 5; ++i) f.w[i] = __builtin_bswap64(upper_word(raw.w[i]));
    return f;
}

// A hash that gives texts equal ignoring case the same value: the bits
// in which a letter and its capital differ (0x20 in ASCII; 0x10, 0x20 or
// 0x40 among the bytes from 0x80) are left out.
[[gnu::always_inline]] inline std::uint64_t hash_of(const text_words& raw) {
    constexpr std::uint64_t high = 0x8080808080808080ULL, case_bit = 0x2020202020202020ULL;
    constexpr std::uint64_t odd[5] = {0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL, 0x165667B19E3779F9ULL,
                                      0xD6E8FEB86659FD93ULL, 0xFF51AFD7ED558CCDULL};
    std::uint64_t h = 0;
    for (int i = 0; i < 5; ++i) {
        const std::uint64_t x = raw.w[i], h8 = x & high;
        h ^= (x & ~(case_bit | h8 >> 1 | h8 >> 3)) * odd[i];  // the products do not wait for each other
    }
    // The table takes the low bits: every bit of the words reaches them.
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 32;
    return h;
}

// A text's words are read from the summary as a whole, past the field's
// end when the text fills it: the fields that follow keep that inside.
static_assert(offsetof(message_summary, sender) + sizeof(message_summary::sender) + 7 <= sizeof(message_summary));
static_assert(offsetof(message_summary, subject) + sizeof(message_summary::subject) + 7 <= sizeof(message_summary));
const unsigned char* bytes_of(const message_summary& s) { return reinterpret_cast<const unsigned char*>(&s); }
constexpr auto sender_words = [](const message_summary& s) {
    return words_at<sizeof s.sender>(bytes_of(s) + offsetof(message_summary, sender), 0, sender_text(s).size());
};
constexpr auto subject_words = [](const message_summary& s) {
    const std::string_view t = subject_text(s);
    return words_at<sizeof s.subject>(bytes_of(s) + offsetof(message_summary, subject),
                                      static_cast<std::size_t>(t.data() - s.subject.bytes), t.size());
};

// Each line's place among the list's distinct texts, found through a hash
// table in one pass over the list; only the distinct texts are sorted.
// The place of line i goes to out[i * stride], and each line is handed
// to also while it is at hand. Answers the number of distinct texts, or 0
// (places unusable, also not called for every line) when they turn out
// to be too many for that to pay.
template <class Words, class Also>
std::uint32_t rank_distinct_texts(const std::vector<message_summary>& list, Words words, scratch& sc,
                                  std::uint32_t* out, std::size_t stride, Also also) {
    const std::size_t n = list.size(), most = std::max<std::size_t>(n / 4, 1024);
    // A distinct text as first seen, and its hash.
    struct seen {
        text_words raw;
        std::uint64_t hash;
    };
    std::vector<seen> distinct;
    // Open addressing, at most half full: the table grows with the texts
    // found, so that a few hundred senders stay in the fastest cache. A
    // slot holds the distinct number + 1 (0 = free) below the high half of
    // its hash, so that a slot of another text is passed over without
    // reading that text.
    std::size_t slots = 4096;
    std::vector<std::uint64_t> table(slots, 0);
    auto slot_of = [](std::uint64_t hash, std::size_t id) { return (hash >> 32) << 32 | (id + 1); };
    auto same_tag = [](std::uint64_t slot, std::uint64_t hash) { return (slot >> 32) == (hash >> 32); };
    auto id_in = [](std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1; };
    auto grow = [&] {
        slots *= 2;
        table.assign(slots, 0);
        for (std::size_t id = 0; id < distinct.size(); ++id) {
            std::size_t at = distinct[id].hash & (slots - 1);
            while (table[at]) at = (at + 1) & (slots - 1);
            table[at] = slot_of(distinct[id].hash, id);
        }
    };
    // The lines are looked up a pipeline's length behind their reading:
    // line i + 2 * ahead is read and hashed and its slot asked for, line
    // i + ahead's text (when the slot holds one) asked for, and line i
    // looked up, so that the cache misses of many lines overlap.
    constexpr std::size_t ahead = 16, ring = 4 * ahead;
    text_words w[ring];
    std::uint64_t h[ring];
    auto read = [&](std::size_t i) {
        const message_summary& s = list[i];
        w[i % ring] = words(s);
        h[i % ring] = hash_of(w[i % ring]);
        __builtin_prefetch(&table[h[i % ring] & (slots - 1)]);
        also(s, i);
    };
    for (std::size_t i = 0; i < std::min(n, 2 * ahead); ++i) read(i);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 2 * ahead < n) read(i + 2 * ahead);
        if (i + ahead < n) {
            const std::uint64_t ha = h[(i + ahead) % ring];
            for (std::size_t at = ha & (slots - 1); table[at]; at = (at + 1) & (slots - 1))
                if (same_tag(table[at], ha)) {
                    // Both cache lines the text may lie across.
                    const char* e = reinterpret_cast<const char*>(&distinct[id_in(table[at])]);
                    __builtin_prefetch(e);
                    __builtin_prefetch(e + sizeof(seen) - 1);
                    break;
                }
        }
        const text_words& wi = w[i % ring];
        const std::uint64_t hi = h[i % ring];
        std::size_t at = hi & (slots - 1);
        std::uint32_t id = UINT32_MAX;
        for (; table[at]; at = (at + 1) & (slots - 1)) {
            if (!same_tag(table[at], hi)) continue;
            const seen& e = distinct[id_in(table[at])];
            // The same bytes, or the same text in other case.
            if (e.hash == hi && (e.raw == wi || fold(e.raw) == fold(wi))) {
                id = id_in(table[at]);
                break;
            }
        }
        if (id == UINT32_MAX) {
            if (distinct.size() >= most) return 0;
            id = static_cast<std::uint32_t>(distinct.size());
            distinct.push_back({wi, hi});
            table[at] = slot_of(hi, id);
            if (2 * distinct.size() > slots) grow();
        }
        out[i * stride] = id;
    }
    const std::size_t d = distinct.size();
    record<5>* ta = sc.ta.get(d);
    for (std::size_t i = 0; i < d; ++i) {
        const text_words f = fold(distinct[i].raw);
        std::copy(f.w, f.w + 5, ta[i].k);
        ta[i].pos = static_cast<std::uint32_t>(i);
    }
    sort_records(ta, sc.tb.get(d), d, 0);
    std::vector<std::uint32_t> place(d);
    for (std::size_t i = 0; i < d; ++i) place[ta[i].pos] = static_cast<std::uint32_t>(i);
    for (std::size_t i = 0; i < n; ++i) out[i * stride] = place[out[i * stride]];
    return static_cast<std::uint32_t>(d);
}

// Each line's place among the list's texts (equal texts share one), to
// out[i * stride]: through the distinct texts when they are few, else
// from one sort of the texts read in the order of the list. Answers the
// highest place, and whether also was called for every line.
struct text_places {
    std::uint32_t highest;
    bool also_called;
};
template <class Text, class Words, class Also>
text_places rank_texts(const std::vector<message_summary>& list, Text text, Words words, scratch& sc,
                       std::uint32_t* out, std::size_t stride, Also also) {
    if (std::uint32_t d = rank_distinct_texts(list, words, sc, out, stride, also)) return {d - 1, true};
    const std::size_t n = list.size();
    record<5>* ta = sc.ta.get(n);
    std::vector<std::uint8_t> same(n, 0);
    fill_text_records(list, nullptr, n, false, false, text, nullptr, ta);
    sort_text_records(list, ta, sc.tb.get(n), n, text, same.data());
    std::uint32_t r = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && !same[i]) ++r;
        out[ta[i].pos * stride] = r;
    }
    return {r, false};
}

// The parts of each line's key, max_parts per line, and the range of
// each part over the list.
struct key_parts {
    int count = 0;
    std::uint32_t low[max_parts] = {}, high[max_parts] = {};
    std::uint32_t* values = nullptr;
};

// Ranges that hold nothing yet.
void empty_ranges(key_parts& kp) {
    std::fill(kp.low, kp.low + max_parts, UINT32_MAX);
    std::fill(kp.high, kp.high + max_parts, 0u);
}

// Widens the ranges of parts [0, count) to take in line i's parts.
[[gnu::always_inline]] inline void widen_ranges(key_parts& kp, std::size_t i) {
    const std::uint32_t* v = kp.values + i * max_parts;
    for (int p = 0; p < kp.count; ++p) {
        kp.low[p] = std::min(kp.low[p], v[p]);
        kp.high[p] = std::max(kp.high[p], v[p]);
    }
}

// The ranges of parts [0, count) over the n lines.
void find_ranges(key_parts& kp, std::size_t n) {
    empty_ranges(kp);
    for (std::size_t i = 0; i < n; ++i) widen_ranges(kp, i);
}

// Sorts the lines by their packed keys: positions[i] is the line that
// comes i-th. Answers how many lines have the key of the one before; when
// some but fewer than an eighth do, ties[i] (when asked for) tells whether
// line i does.
template <class K>
std::size_t sort_by_parts(const key_parts& kp, std::size_t n, K* keys, K* other, std::vector<std::uint32_t>& positions,
                          std::vector<std::uint8_t>* ties) {
    int width[max_parts];
    const int pos_bits = std::max(1, 64 - __builtin_clzll(n - 1));
    int total = pos_bits;
    for (int p = 0; p < kp.count; ++p) {
        const std::uint32_t range = kp.high[p] - kp.low[p];
        width[p] = range ? 32 - __builtin_clz(range) : 0;
        total += width[p];
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t* v = kp.values + i * max_parts;
        K k = 0;
        for (int p = 0; p < kp.count; ++p) k = k << width[p] | (v[p] - kp.low[p]);
        keys[i] = k << pos_bits | i;
    }
    keys = sort_packed_keys(keys, other, n, pos_bits, total);
    const K pos_mask = (K{1} << pos_bits) - 1;
    std::size_t tied = 0;
    positions[0] = static_cast<std::uint32_t>(keys[0] & pos_mask);
    for (std::size_t i = 1; i < n; ++i) {
        positions[i] = static_cast<std::uint32_t>(keys[i] & pos_mask);
        tied += (keys[i] >> pos_bits) == (keys[i - 1] >> pos_bits);
    }
    if (ties && tied && tied * 8 < n) {
        ties->assign(n, 0);
        for (std::size_t i = 1; i < n; ++i) (*ties)[i] = (keys[i] >> pos_bits) == (keys[i - 1] >> pos_bits);
    }
    return tied;
}

// Bits the packed key of these parts needs, the position included.
int key_bits(const key_parts& kp, std::size_t n) {
    int total = std::max(1, 64 - __builtin_clzll(n - 1));
    for (int p = 0; p < kp.count; ++p) {
        const std::uint32_t range = kp.high[p] - kp.low[p];
        total += range ? 32 - __builtin_clz(range) : 0;
    }
    return total;
}

std::size_t sort_by_parts(const key_parts& kp, std::size_t n, scratch& sc, std::vector<std::uint8_t>* ties) {
    if (key_bits(kp, n) <= 64) return sort_by_parts(kp, n, sc.keys.get(n), sc.other_keys.get(n), sc.positions, ties);
    return sort_by_parts(kp, n, sc.wide_keys.get(n), sc.other_wide_keys.get(n), sc.positions, ties);
}

}  // namespace

void release_sort_buffers() { buffers() = scratch{}; }

std::size_t sort_buffer_bytes() {
    const scratch& sc = buffers();
    return (sc.keys.capacity + sc.other_keys.capacity) * sizeof(std::uint64_t) +
           (sc.wide_keys.capacity + sc.other_wide_keys.capacity) * sizeof(wide_key) +
           sc.parts.capacity * sizeof(std::uint32_t) + (sc.ta.capacity + sc.tb.capacity) * sizeof(record<5>) +
           sc.sorted.capacity() * sizeof(message_summary) +
           sc.positions.capacity() * sizeof(std::uint32_t) +
           sc.ties.capacity();
}

void sort_summaries(std::vector<message_summary>& list, int order, bool unread_first) {
    if (order < 0 || order >= sort_order_count) order = sort_date;
    const std::size_t n = list.size();
    if (n < 2) return;
    scratch& sc = buffers();
    sc.positions.resize(n);
    // Each order's key is made of parts, most significant first: the rank
    // (no file name, read, not urgent), then the order's own, each one
    // number per line. A text part is the line's place among the list's
    // texts, so that no comparison ever reads a text again.
    key_parts kp;
    kp.values = sc.parts.get(n * max_parts);
    // The parts of a line other than its text: its rank, then fill's.
    auto other_parts = [&](auto fill) {
        return [&kp, fill, unread_first](const message_summary& s, std::size_t i) {
            std::uint32_t* v = kp.values + i * max_parts;
            v[0] = rank_of(s, unread_first);
            fill(s, v);
        };
    };
    // The parts of an order without a text, and their ranges in the same
    // pass.
    auto parts = [&](int count, auto fill) {
        kp.count = count;
        auto each = other_parts(fill);
        empty_ranges(kp);
        for (std::size_t i = 0; i < n; ++i) {
            each(list[i], i);
            widen_ranges(kp, i);
        }
    };
    // A text order: the rank, the text's place, the date; the other parts
    // are taken in the same pass over the list as the texts.
    auto by_text = [&](auto text, auto words, std::uint32_t (*date_key)(std::int32_t)) {
        auto each = other_parts([date_key](const message_summary& s, std::uint32_t* v) { v[2] = date_key(s.date_value); });
        if (!rank_texts(list, text, words, sc, kp.values + 1, max_parts, each).also_called)
            for (std::size_t i = 0; i < n; ++i) each(list[i], i);
        kp.count = 3;
        find_ranges(kp, n);
    };
    int date_part = -1;
    switch (order) {
        case sort_date:
            parts(2, [](const message_summary& s, std::uint32_t* v) { v[1] = newer_first_key(s.date_value); });
            date_part = 1;
            break;
        case sort_reverse_date:
            parts(2, [](const message_summary& s, std::uint32_t* v) { v[1] = older_first_key(s.date_value); });
            break;
        case sort_subject_reverse_date: by_text(subject_text, subject_words, older_first_key); break;
        case sort_sender: by_text(sender_text, sender_words, newer_first_key); break;
        case sort_subject_date:
            by_text(subject_text, subject_words, newer_first_key);
            date_part = 2;
            break;
        default:
            parts(3, [](const message_summary& s, std::uint32_t* v) {
                v[1] = 255u - s.colour;
                v[2] = older_first_key(s.date_value);
            });
            break;
    }
    // The date and the subject/date orders end with the sender. Its part
    // is added when the dates all tie (a folder without dates) or when the
    // sort leaves many lines tied; a few runs of tied lines are put in
    // order by their senders' texts.
    auto add_sender = [&] {
        const int p = kp.count++;
        const text_places t = rank_texts(list, sender_text, sender_words, sc, kp.values + p, max_parts,
                                         [](const message_summary&, std::size_t) {});
        kp.low[p] = 0;
        kp.high[p] = t.highest;
    };
    if (date_part >= 0 && kp.low[date_part] == kp.high[date_part]) {
        add_sender();
        date_part = -1;
    }
    const std::size_t tied = sort_by_parts(kp, n, sc, date_part >= 0 ? &sc.ties : nullptr);
    if (date_part >= 0) {
        if (tied * 8 >= n) {
            add_sender();
            sort_by_parts(kp, n, sc, nullptr);
        } else if (tied) {
            break_ties_by_sender(list, sc.positions, sc.ties, sc);
        }
    }
    // The list takes the sorted copy; its old storage is kept for the next
    // sort. Copied in rather than written over cleared elements.
    const std::vector<std::uint32_t>& positions = sc.positions;
    sc.sorted.clear();
    if (sc.sorted.capacity() < n) {
        sc.sorted = {};
        sc.sorted.reserve(n);
        advise_huge_pages(sc.sorted.data(), n * sizeof(message_summary));
    }
    // The summaries are read well ahead, every cache line a summary
    // reaches into (three when it starts late in a line).
    constexpr std::size_t ahead = 32;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + ahead < n) {
            const char* next = reinterpret_cast<const char*>(&list[positions[i + ahead]]);
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
            __builtin_prefetch(next + sizeof(message_summary) - 1);
        }
        sc.sorted.push_back(list[positions[i]]);
    }
    list.swap(sc.sorted);
}

void reverse_sorted(std::vector<message_summary>& list, bool unread_first) {
    // The sort puts the groups of one rank together; each group is reversed
    // in place.
    auto from = list.begin();
    while (from != list.end()) {
        const std::uint8_t rank = rank_of(*from, unread_first);
        auto to = std::find_if(from, list.end(),
                               [&](const message_summary& s) { return rank_of(s, unread_first) != rank; });
        std::reverse(from, to);
        from = to;
    }
}

}  // namespace dm
