#include "store/folder_sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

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
// without clearing (the records are plain data): fresh room then costs no
// more than its first writes.
template <class T>
struct room {
    std::unique_ptr<T[]> data;
    std::size_t capacity = 0;
    T* get(std::size_t n) {
        if (n > capacity) {
            data.reset();
            data.reset(new T[n]);
            capacity = n;
        }
        return data.get();
    }
};

// Buffers the sort keeps between calls, so that sorting a long list does
// not pay for fresh memory each time.
struct scratch {
    room<record<2>> a, b;
    room<record<5>> ta, tb;
    room<std::uint64_t> keys, other_keys;
    std::vector<message_summary> sorted;
    std::vector<std::uint32_t> positions;
    std::vector<std::uint8_t> ties;
    std::vector<std::uint32_t> sender_rank;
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

// Sorts n keys by their bits above the lowest low_bits (which hold each
// key's position in the list, so equal keys keep their order), a byte at a
// time from the least significant; a byte in which all keys agree is
// skipped. Answers the buffer that holds the result: keys or other.
std::uint64_t* sort_packed_keys(std::uint64_t* keys, std::uint64_t* other, std::size_t n, int low_bits) {
    for (int shift = low_bits; shift < 64; shift += 8) {
        std::size_t count[257] = {};
        for (std::size_t i = 0; i < n; ++i) ++count[((keys[i] >> shift) & 255) + 1];
        if (std::find(count + 1, count + 257, n) != count + 257) continue;
        for (int d = 1; d <= 256; ++d) count[d] += count[d - 1];
        for (std::size_t i = 0; i < n; ++i) other[count[(keys[i] >> shift) & 255]++] = keys[i];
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
std::uint64_t upper_word(std::uint64_t x) {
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

std::uint64_t older_first_key(std::int32_t date) { return static_cast<std::uint32_t>(date) ^ 0x80000000u; }
std::uint64_t newer_first_key(std::int32_t date) { return ~older_first_key(date) & 0xFFFFFFFFu; }

std::string_view sender_text(const message_summary& s) { return s.sender.view(); }
std::string_view subject_text(const message_summary& s) { return subject_for_sorting(s.subject.view()); }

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

}  // namespace

void release_sort_buffers() { buffers() = scratch{}; }

std::size_t sort_buffer_bytes() {
    const scratch& sc = buffers();
    return (sc.a.capacity + sc.b.capacity) * sizeof(record<2>) +
           (sc.keys.capacity + sc.other_keys.capacity) * sizeof(std::uint64_t) +
           (sc.ta.capacity + sc.tb.capacity) * sizeof(record<5>) + sc.sorted.capacity() * sizeof(message_summary) +
           (sc.positions.capacity() + sc.sender_rank.capacity()) * sizeof(std::uint32_t) + sc.ties.capacity();
}

namespace {

// A sender as the sort compares it: upper-cased, NUL-padded to five words
// and big-endian, so that comparing the words compares the texts (a
// shorter text sorts before a longer one it begins).
struct folded_text {
    std::uint64_t w[5];
    bool operator==(const folded_text& o) const {
        return w[0] == o.w[0] && w[1] == o.w[1] && w[2] == o.w[2] && w[3] == o.w[3] && w[4] == o.w[4];
    }
};
static_assert(sizeof(folded_text) > fixed_text<30>::capacity, "a sender fits whole");

folded_text fold(std::string_view text) {
    unsigned char b[sizeof(folded_text)] = {};
    std::memcpy(b, text.data(), std::min(text.size(), sizeof b));
    folded_text f;
    for (int i = 0; i < 5; ++i) {
        std::uint64_t x;
        std::memcpy(&x, b + 8 * i, 8);
        f.w[i] = __builtin_bswap64(upper_word(x));
    }
    return f;
}

std::uint64_t hash_of(const folded_text& f) {
    std::uint64_t h = 0;
    for (std::uint64_t w : f.w) h = (h ^ w) * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL;
    // The table takes the low bits: every bit of the words reaches them.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    return h;
}

// Each line's place among the list's distinct senders, found through a
// hash table in one pass over the list; only the distinct senders are
// sorted. Answers false (rank unusable) when the senders turn out to be
// too many for that to pay.
bool rank_distinct_senders(const std::vector<message_summary>& list, scratch& sc, std::vector<std::uint32_t>& rank) {
    const std::size_t n = list.size(), most = std::min<std::size_t>(std::max<std::size_t>(n / 16, 1024), 32768);
    rank.resize(n);
    std::vector<folded_text> distinct;
    constexpr std::size_t slots = 65536;
    std::vector<std::uint32_t> table(slots, 0);  // distinct number + 1, 0 = free
    folded_text last{};
    std::uint32_t last_id = UINT32_MAX;
    for (std::size_t i = 0; i < n; ++i) {
        const folded_text f = fold(list[i].sender.view());
        if (last_id == UINT32_MAX || !(f == last)) {
            std::size_t slot = hash_of(f) & (slots - 1);
            last_id = UINT32_MAX;
            for (; table[slot]; slot = (slot + 1) & (slots - 1))
                if (distinct[table[slot] - 1] == f) {
                    last_id = table[slot] - 1;
                    break;
                }
            if (last_id == UINT32_MAX) {
                if (distinct.size() >= most || distinct.size() * 2 >= slots) return false;
                last_id = static_cast<std::uint32_t>(distinct.size());
                distinct.push_back(f);
                table[slot] = last_id + 1;
            }
            last = f;
        }
        rank[i] = last_id;
    }
    const std::size_t d = distinct.size();
    record<5>* ta = sc.ta.get(d);
    for (std::size_t i = 0; i < d; ++i) {
        std::copy(distinct[i].w, distinct[i].w + 5, ta[i].k);
        ta[i].pos = static_cast<std::uint32_t>(i);
    }
    sort_records(ta, sc.tb.get(d), d, 0);
    std::vector<std::uint32_t> place(d);
    for (std::size_t i = 0; i < d; ++i) place[ta[i].pos] = static_cast<std::uint32_t>(i);
    for (std::size_t i = 0; i < n; ++i) rank[i] = place[rank[i]];
    return true;
}

// Each line's place among the list's senders (equal senders share one):
// through the distinct senders when they are few, else from one sort of
// the senders read in the order of the list.
void rank_senders(const std::vector<message_summary>& list, scratch& sc, std::vector<std::uint32_t>& rank) {
    if (rank_distinct_senders(list, sc, rank)) return;
    const std::size_t n = list.size();
    record<5>* ta = sc.ta.get(n);
    std::vector<std::uint8_t> same(n, 0);
    fill_text_records(list, nullptr, n, false, false, sender_text, nullptr, ta);
    sort_text_records(list, ta, sc.tb.get(n), n, sender_text, same.data());
    rank.resize(n);
    std::uint32_t r = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && !same[i]) ++r;
        rank[ta[i].pos] = r;
    }
}

// Each run of tied lines (ties[i]: line i ties with the one before) is put
// in the order of the lines' ranks, stably.
void order_runs_by_rank(std::vector<std::uint32_t>& positions, const std::vector<std::uint8_t>& ties,
                        const std::vector<std::uint32_t>& rank) {
    const std::size_t n = positions.size();
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && ties[j]) ++j;
        std::stable_sort(positions.begin() + static_cast<std::ptrdiff_t>(i),
                         positions.begin() + static_cast<std::ptrdiff_t>(j),
                         [&](std::uint32_t a, std::uint32_t b) { return rank[a] < rank[b]; });
        i = j;
    }
}

}  // namespace

void sort_summaries(std::vector<message_summary>& list, int order, bool unread_first) {
    if (order < 0 || order >= sort_order_count) order = sort_date;
    const std::size_t n = list.size();
    if (n < 2) return;
    scratch& sc = buffers();
    std::vector<std::uint32_t>& positions = sc.positions;
    std::vector<std::uint8_t>& ties = sc.ties;  // the key equals the one before
    positions.resize(n);
    // The sort by the order's key; in the orders that end with the sender,
    // sender_rank (when given) is the key's last part.
    auto by_key = [&](const std::vector<std::uint32_t>* sender_rank) {
        ties.assign(n, 0);
        if (order == sort_sender || order == sort_subject_reverse_date || order == sort_subject_date) {
            // The text, then the date: older first after the subject in
            // order 2, newer first otherwise.
            auto date_key = order == sort_subject_reverse_date ? older_first_key : newer_first_key;
            record<5>* ta = sc.ta.get(n);
            record<5>* tb = sc.tb.get(n);
            if (order == sort_sender) {
                fill_text_records(list, nullptr, n, true, unread_first, sender_text, date_key, ta);
                sort_text_records(list, ta, tb, n, sender_text, ties.data());
            } else {
                fill_text_records(list, nullptr, n, true, unread_first, subject_text, date_key, ta);
                if (sender_rank)
                    for (std::size_t i = 0; i < n; ++i) ta[i].k[4] = ta[i].k[4] << 32 | (*sender_rank)[i];
                sort_text_records(list, ta, tb, n, subject_text, ties.data());
            }
            for (std::size_t i = 0; i < n; ++i) positions[i] = ta[i].pos;
            return;
        }
        // The others by the rank (no file name, read, not urgent), then the
        // date (newer first is its complement) or the colour and the date,
        // and in the date order the sender's rank when given. When these
        // parts, each cut to the bits its range in this list needs, and
        // the line's position fit in 64 bits, the keys are sorted as plain
        // numbers: a folder whose dates all tie spends no bits on them.
        const int parts = order == sort_date ? (sender_rank ? 3 : 2) : order == sort_colour ? 3 : 2;
        auto fill = [&](std::size_t i, std::uint32_t* v) {
            const message_summary& s = list[i];
            v[0] = rank_of(s, unread_first);
            switch (order) {
                case sort_date:
                    v[1] = static_cast<std::uint32_t>(newer_first_key(s.date_value));
                    v[2] = sender_rank ? (*sender_rank)[i] : 0;
                    break;
                case sort_reverse_date: v[1] = static_cast<std::uint32_t>(older_first_key(s.date_value)); break;
                default:
                    v[1] = 255u - s.colour;
                    v[2] = static_cast<std::uint32_t>(older_first_key(s.date_value));
                    break;
            }
        };
        std::uint32_t low[3] = {}, high[3] = {}, v[3] = {};
        fill(0, low);
        std::copy(low, low + 3, high);
        for (std::size_t i = 1; i < n; ++i) {
            fill(i, v);
            for (int p = 0; p < 3; ++p) {
                low[p] = std::min(low[p], v[p]);
                high[p] = std::max(high[p], v[p]);
            }
        }
        int width[3], total = std::max(1, 64 - __builtin_clzll(n - 1));
        const int pos_bits = total;
        for (int p = 0; p < parts; ++p) {
            const std::uint32_t range = high[p] - low[p];
            width[p] = range ? 32 - __builtin_clz(range) : 0;
            total += width[p];
        }
        if (total <= 64) {
            std::uint64_t* keys = sc.keys.get(n);
            for (std::size_t i = 0; i < n; ++i) {
                fill(i, v);
                std::uint64_t k = 0;
                for (int p = 0; p < parts; ++p) k = k << width[p] | (v[p] - low[p]);
                keys[i] = k << pos_bits | i;
            }
            keys = sort_packed_keys(keys, sc.other_keys.get(n), n, pos_bits);
            const std::uint64_t pos_mask = (std::uint64_t{1} << pos_bits) - 1;
            for (std::size_t i = 0; i < n; ++i) {
                positions[i] = static_cast<std::uint32_t>(keys[i] & pos_mask);
                if (i > 0) ties[i] = (keys[i] >> pos_bits) == (keys[i - 1] >> pos_bits);
            }
            return;
        }
        record<2>* a = sc.a.get(n);
        for (std::size_t i = 0; i < n; ++i) {
            const message_summary& s = list[i];
            const std::uint64_t r = static_cast<std::uint64_t>(rank_of(s, unread_first)) << 32;
            record<2>& k = a[i];
            k.pos = static_cast<std::uint32_t>(i);
            switch (order) {
                case sort_date:
                    k.k[0] = r | newer_first_key(s.date_value);
                    k.k[1] = sender_rank ? (*sender_rank)[i] : 0;
                    break;
                case sort_reverse_date: k.k[0] = r | older_first_key(s.date_value); k.k[1] = 0; break;
                default: k.k[0] = r | (255u - s.colour); k.k[1] = older_first_key(s.date_value); break;
            }
        }
        sort_records(a, sc.b.get(n), n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            positions[i] = a[i].pos;
            if (i > 0) ties[i] = a[i].k[0] == a[i - 1].k[0] && a[i].k[1] == a[i - 1].k[1];
        }
    };
    const bool by_sender_last = order == sort_date || order == sort_subject_date;
    // In a folder whose messages all have one date the date order is the
    // sender order: the senders are ranked at once.
    const bool one_date = order == sort_date && std::all_of(list.begin(), list.end(), [&](const message_summary& s) {
                              return s.date_value == list.front().date_value;
                          });
    if (one_date) {
        rank_senders(list, sc, sc.sender_rank);
        by_key(&sc.sender_rank);
    } else {
        by_key(nullptr);
    }
    if (by_sender_last && !one_date) {
        // Few tied lines are put in order run by run; when many tie (a
        // folder without dates), reading their senders at random would
        // cost more than ranking every sender in list order: the date
        // order then sorts again with the rank as the last part of its
        // key, the subject order puts each run of tied lines in the order
        // of their ranks.
        const std::size_t tied = static_cast<std::size_t>(std::count(ties.begin(), ties.end(), 1));
        if (tied * 8 >= n) {
            rank_senders(list, sc, sc.sender_rank);
            if (order == sort_date) by_key(&sc.sender_rank);
            else order_runs_by_rank(positions, ties, sc.sender_rank);
        } else {
            break_ties_by_sender(list, positions, ties, sc);
        }
    }
    // The list takes the sorted copy; its old storage is kept for the next
    // sort.
    // Copied in rather than written over cleared elements.
    sc.sorted.clear();
    sc.sorted.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 16 < n) {
            const char* ahead = reinterpret_cast<const char*>(&list[positions[i + 16]]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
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
