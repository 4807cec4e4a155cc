// Speed of the MIME decoders, encoders and parser, each as a ratio to
// memcpy of the same bytes measured in the same run, and beside GMime 3 on
// the same input when the benchmark was built with it.
//
//   decode: 64 MB of base64, quoted-printable, uuencoded and BinHex text
//   encode: 64 MB of data into each encoding (BinHex reads its data from a
//           file in the page cache, as the program does)
//   parse:  10 000 generated messages shaped like real mail (folded headers,
//           encoded words, multipart/mixed with an alternative part and
//           base64 attachments), the whole MIME structure of each (GMime
//           builds every header besides, so the figures are not one job)
//   job:    the same messages, the structure and the decoded bytes of every
//           part: one job for both, whose outputs are compared before the
//           timing (GMime's figure is void when they differ)
//
// Decoders take their text in 1 MB pieces into a reused buffer, as the
// program's do (GMime's the same way).
//
// DM_BENCH_MB (default 64) and DM_BENCH_MESSAGES (default 10000) make the
// workloads smaller for a quick run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_setup.h"
#include "mime/base64.h"
#include "mime/binhex.h"
#include "mime/mime_body.h"
#include "mime/mime_part.h"
#include "mime/qp.h"
#include "mime/uuencode.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/resource_file.h"

#ifdef DM_HAVE_GMIME
#include <gmime/gmime.h>
#endif

namespace {

using dm::bench::env_size;
using dm::bench::random_bytes;
const std::size_t megabytes = env_size("DM_BENCH_MB", 64);
const std::size_t message_count = env_size("DM_BENCH_MESSAGES", 10000);
// The shift turns megabytes into bytes: 64 << 20 is 67,108,864. The three values are set before
// main runs, so the environment variables have to be in place when the program starts.
const std::size_t workload_bytes = megabytes << 20;

// Text of words with some accented letters, as mail bodies are.
std::string text_bytes(std::size_t n, unsigned seed) {
    // The bytes above 0x7f and the lone "=" are there to make the quoted-printable encoder write
    // escapes. "stra\xdf" "e" is split in two because an "e" straight after the escape would be
    // read as another hex digit of it.
    static const char* words[] = {"the", "mail", "arrived", "caf\xe9", "na\xefve", "report",
                                  "=", "stra\xdf" "e", "and", "on", "Monday", "\x93quoted\x94"};
    // A fixed seed gives the same text in every run, so that figures from different runs can be
    // compared.
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(n + 80);
    std::size_t col = 0;
    while (s.size() < n) {
        const char* w = words[rng() % 12];
        s += w;
        col += std::strlen(w) + 1;
        // The column counts the separator with each word. The longest word has 8 bytes, so a line
        // that stood at 70 can still grow to 79 bytes with its newline, and no further.
        if (col > 70) {
            s += '\n';
            col = 0;
        } else {
            s += ' ';
        }
    }
    // The loop overshoots by up to one word and its separator. The cut gives exactly n bytes, and
    // may leave the last word incomplete.
    s.resize(n);
    return s;
}

// The workloads, made once.
struct workloads {
    std::string raw;          // workload_bytes of data
    std::string text;         // workload_bytes of text
    std::string base64_text;  // about workload_bytes of base64
    std::string qp_text;
    std::string uu_text;
    std::string binhex_text;
    // Names the temporary file that holds the first three quarters of raw. The BinHex encoder
    // reads its data from there, so the file has to stay until the benchmarks have run; main
    // removes it afterwards.
    std::string binhex_path;
    std::vector<std::string> messages;
    // The sum of the sizes of all messages, used as the bytes per iteration by each benchmark that
    // goes through them.
    std::size_t message_bytes = 0;
};

void wrap_lines(std::string& s) {
    std::string out;
    out.reserve(s.size() + s.size() / 38);
    for (std::size_t i = 0; i < s.size(); i += 76) {
        out.append(s, i, 76);
        out += "\r\n";
    }
    s.swap(out);
}

// Encodes the data in one feed, with finish closing the text. The lines end in a bare "\n", which
// message() turns into CRLF where it needs mail line ends.
std::string b64_lines(std::string_view data) {
    dm::base64_encoder e;
    std::string out;
    e.feed(data, out);
    e.finish(out);
    return out;
}

// Hands the whole text, newlines included, to the encoder in one call. The table is static and so
// is filled only at the first call, which matters as message() calls this once for each message.
std::string qp_of(std::string_view text) {
    static const dm::charset_table latin1 = [] {
        dm::charset_table t;
        // Entry i holds 0x80 + i, so entry 0x69 holds 0xE9, the ISO-8859-1 code of the accented e
        // in the word list.
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(0x80 + i);
        return t;
    }();
    std::string out;
    dm::string_sink sink(out);
    dm::qp_encode_line(sink, text, 0, &latin1);
    return out;
}

// Builds one message from the top down: header, preamble, an alternative part with a text and an
// HTML version of the same body, then up to two attachments. Every random value comes from the
// caller's generator, so adding or removing a draw changes all messages made after it.
std::string message(std::mt19937& rng, int n) {
    // The "=_" in the boundary cannot occur in base64 or quoted-printable text, where "=" is
    // followed by hex digits, a line end or more padding, so no encoded body can be taken for a
    // delimiter. The "=" is also why the boundary parameter has to be quoted.
    std::string b = "----=_Part_" + std::to_string(n) + "_" + std::to_string(rng()) + ".1700000000000";
    std::string m;
    // Each Received field runs over three lines. A line that begins with a tab continues the field
    // before it, so a parser has to look past the CRLF to find where the field ends.
    for (int i = 0; i < 3; ++i)
        m += "Received: from mx" + std::to_string(i) + ".example.net (mx" + std::to_string(i) +
             ".example.net [192.0.2." + std::to_string(i + 1) + "])\r\n\tby mail.example.org with ESMTPS id " +
             std::to_string(rng()) + "\r\n\tfor <bob@example.org>; Mon, 14 Dec 2026 09:30:0" + std::to_string(i) + " +0100\r\n";
    // The From field has an encoded word in Q form and the Subject one in B form. The boundary
    // stands on a continuation line, so it is found only by a parser that joins folded fields. The
    // sentence after the empty line is the preamble, which belongs to no part.
    m += "From: =?UTF-8?Q?Anna_M=C3=BCller?= <anna@example.org>\r\nTo: Bob <bob@example.org>\r\n"
         "Subject: =?UTF-8?B?UmVwb3J0IMO8YmVyIGRpZSBXb2NoZQ==?= " + std::to_string(n) + "\r\n"
         "Date: Mon, 14 Dec 2026 09:30:00 +0100\r\nMessage-ID: <" + std::to_string(rng()) + "@example.org>\r\n"
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n boundary=\"" + b + "\"\r\n\r\n"
         "This is a multi-part message in MIME format.\r\n\r\n";
    // The inner multipart needs a boundary of its own, as the outer one would end both levels.
    std::string alt = "alt-" + std::to_string(rng());
    m += "--" + b + "\r\nContent-Type: multipart/alternative; boundary=\"" + alt + "\"\r\n\r\n";
    std::string body = text_bytes(1000 + rng() % 3000, rng());
    std::string q = qp_of(body);
    // The search goes on at p + 2, past the "\r\n" just written. From p + 1 it would find the same
    // "\n" again and never end.
    for (std::size_t p = q.find('\n'); p != std::string::npos; p = q.find('\n', p + 2)) q.replace(p, 1, "\r\n");
    // The CRLF added after the text belongs to the delimiter that follows, by the MIME rules, and
    // is not part of the decoded body.
    m += "--" + alt + "\r\nContent-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" + q + "\r\n";
    std::string html = "<html><body><p>" + body + "</p></body></html>";
    std::string h = b64_lines(html);
    wrap_lines(h);
    m += "--" + alt + "\r\nContent-Type: text/html; charset=ISO-8859-1\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    std::string h64 = b64_lines(html);
    for (std::size_t p = h64.find('\n'); p != std::string::npos; p = h64.find('\n', p + 2)) h64.replace(p, 1, "\r\n");
    // The closing delimiter is put straight after the base64 text, so this depends on that text
    // ending with a line break: a delimiter counts only at the start of a line.
    m += h64 + "--" + alt + "--\r\n\r\n";
    // Gives 0, 1 or 2 attachments, so a message has between one and three parts at its top level.
    int attachments = static_cast<int>(rng() % 3);
    for (int a = 0; a < attachments; ++a) {
        // Between 2000 and 13,999 bytes of data for each attachment.
        std::string data = random_bytes(2000 + rng() % 12000, rng());
        std::string enc = b64_lines(data);
        for (std::size_t p = enc.find('\n'); p != std::string::npos; p = enc.find('\n', p + 2)) enc.replace(p, 1, "\r\n");
        // The file name is given in the extended parameter form, with its charset in front and
        // percent escapes for the other characters, and on a folded line, so both have to be
        // handled to read it.
        m += "--" + b + "\r\nContent-Type: application/pdf; name=\"report-" + std::to_string(a) +
             ".pdf\"\r\nContent-Disposition: attachment;\r\n filename*=UTF-8''Bericht%20f%C3%BCr%20M%C3%A4rz-" +
             std::to_string(a) + ".pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n" + enc + "\r\n";
    }
    // The two hyphens after the boundary close the outer multipart.
    m += "--" + b + "--\r\n";
    return m;
}

// The first call builds everything and later calls return the same object. The benchmarks and the
// GMime streams all read from it, so its strings must not be changed once it is made.
workloads& data() {
    static workloads w = [] {
        workloads w;
        w.raw = random_bytes(workload_bytes, 1);
        w.text = text_bytes(workload_bytes, 2);
        // Encoded texts of (about) workload_bytes each.
        w.base64_text = b64_lines(std::string_view(w.raw).substr(0, workload_bytes / 4 * 3));
        // A smaller share is enough to come near the full size here, because each escaped byte
        // takes three characters and long lines gain soft breaks.
        w.qp_text = qp_of(std::string_view(w.text).substr(0, workload_bytes * 2 / 3));
        {
            dm::uuencoder u;
            // The "begin" and "end" lines are written by hand around what the encoder makes of the
            // data. The GMime benchmark relies on the first line being there, as it skips up to
            // the first newline.
            w.uu_text = "begin 644 data.bin\n";
            u.feed(std::string_view(w.raw).substr(0, workload_bytes / 4 * 3), w.uu_text);
            u.finish(w.uu_text);
            w.uu_text += "end\n";
        }
        // The process id in the name keeps two benchmarks that run at the same time from using one
        // file.
        w.binhex_path = "/tmp/dm-bench-binhex-" + std::to_string(::getpid());
        dm::bench::require(dm::write_file_atomic(w.binhex_path, std::string_view(w.raw).substr(0, workload_bytes / 4 * 3)), "write_file_atomic");
        {
            dm::string_sink s(w.binhex_text);
            dm::binhex_encode(s, w.binhex_path);
        }
        // One generator with a fixed seed serves all messages in turn, so the set stays the same
        // from run to run while its messages differ from each other.
        std::mt19937 rng(9);
        for (std::size_t i = 0; i < message_count; ++i) {
            w.messages.push_back(message(rng, static_cast<int>(i)));
            w.message_bytes += w.messages.back().size();
        }
        return w;
    }();
    return w;
}

// Has to be called after the timing loop, when iterations() gives the number of rounds run; before
// the loop it is 0. With n bytes handled in each round, the library works out the throughput from
// the product.
void set_bytes(benchmark::State& state, std::size_t n) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void memcpy_of(benchmark::State& state, const std::string& src) {
    // The target is allocated and filled before the loop, so its page faults are not part of the
    // baseline.
    std::string dst(src.size(), '\0');
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        // These two calls make the copied bytes count as used. Without them the compiler could
        // drop a memcpy whose result nobody reads.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, src.size());
}

// Decoders run as the program runs them: the text in 1 MB pieces, each
// piece's output in a buffer that is reused (and then written on), so that
// the figures measure decoding rather than page faults of a 48 MB string.
constexpr std::size_t piece = 1 << 20;

// The same decoder gets all the pieces, since a piece can end in the middle of a line or of a
// group of characters. Each piece overwrites the output of the one before, while clear() keeps the
// buffer's memory. Input of 2.5 MB takes three feeds, the last of 0.5 MB. The caller has to call
// finish itself.
template <class Decoder>
void decode_in_pieces(const std::string& in, Decoder& d, std::string& out) {
    for (std::size_t i = 0; i < in.size(); i += piece) {
        out.clear();
        d.feed(std::string_view(in).substr(i, piece), out);
        benchmark::DoNotOptimize(out.data());
    }
}

// --- decoding ---
void BM_memcpy_base64_text(benchmark::State& s) { memcpy_of(s, data().base64_text); }
void BM_base64_decode(benchmark::State& state) {
    const auto& in = data().base64_text;
    std::string out;
    out.reserve(in.size());
    for (auto _ : state) {
        // A decoder carries state from feed to feed, so each round starts with a new one.
        dm::base64_decoder d;
        decode_in_pieces(in, d, out);
        d.finish(out);
    }
    {
        // Outside the timed loop the text is decoded once more in a single feed and compared with
        // as many bytes of raw as came out. finish is not called, so bytes it would still deliver
        // are not compared. An error here also keeps the benchmark out of the table of ratios.
        std::string whole;
        dm::base64_decoder d;
        d.feed(in, whole);
        if (whole != std::string_view(data().raw).substr(0, whole.size())) state.SkipWithError("wrong output");
    }
    set_bytes(state, in.size());
}

void BM_memcpy_qp_text(benchmark::State& s) { memcpy_of(s, data().qp_text); }
void BM_qp_decode(benchmark::State& state) {
    const auto& in = data().qp_text;
    std::string out;
    out.reserve(in.size());
    for (auto _ : state) {
        dm::qp_decoder d;
        decode_in_pieces(in, d, out);
        d.finish(out);
    }
    set_bytes(state, in.size());
}

void BM_memcpy_uu_text(benchmark::State& s) { memcpy_of(s, data().uu_text); }
void BM_uudecode(benchmark::State& state) {
    const auto& in = data().uu_text;
    std::string out;
    out.reserve(in.size());
    for (auto _ : state) {
        dm::uudecoder d;
        decode_in_pieces(in, d, out);
        d.finish(out);
    }
    {
        // The same check as for base64: both texts were made from the same first three quarters of
        // raw.
        std::string whole;
        dm::uudecoder d;
        d.feed(in, whole);
        if (whole != std::string_view(data().raw).substr(0, whole.size())) state.SkipWithError("wrong output");
    }
    set_bytes(state, in.size());
}

void BM_memcpy_binhex_text(benchmark::State& s) { memcpy_of(s, data().binhex_text); }
void BM_binhex_decode(benchmark::State& state) {
    const auto& in = data().binhex_text;
    std::string out;
    out.reserve(in.size());
    for (auto _ : state) {
        dm::binhex_decoder d;
        decode_in_pieces(in, d, out);
        // This finish takes no buffer and reports a result instead. Anything but done voids the
        // benchmark, so a figure is given only for text decoded to its proper end.
        if (d.finish() != dm::binhex_result::done) state.SkipWithError("damaged");
    }
    set_bytes(state, in.size());
}

// --- encoding ---
void BM_memcpy_raw(benchmark::State& s) { memcpy_of(s, data().raw); }
void BM_memcpy_text(benchmark::State& s) { memcpy_of(s, data().text); }
void BM_base64_encode(benchmark::State& state) {
    const auto& in = data().raw;
    std::string out;
    // Four characters for three bytes make a factor of 1.33; the 1.4 leaves room for line ends, so
    // that the string need not grow while it is timed.
    out.reserve(in.size() * 14 / 10);
    for (auto _ : state) {
        out.clear();
        dm::base64_encoder e;
        e.feed(in, out);
        e.finish(out);
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, in.size());
}
void BM_qp_encode(benchmark::State& state) {
    const auto& in = data().text;
    std::string out;
    // Taken once each with a separator, the twelve words are 67 bytes and 79 when encoded, a
    // factor of about 1.18 before soft breaks. Should the text need more, the string grows once
    // and keeps its memory for later rounds.
    out.reserve(in.size() * 12 / 10);
    // The same table as in qp_of, built before the loop so that filling it is not timed.
    static const dm::charset_table latin1 = [] {
        dm::charset_table t;
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(0x80 + i);
        return t;
    }();
    for (auto _ : state) {
        out.clear();
        dm::string_sink sink(out);
        dm::qp_encode_line(sink, in, 0, &latin1);
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, in.size());
}
void BM_uuencode(benchmark::State& state) {
    const auto& in = data().raw;
    std::string out;
    // A full uuencoded line holds 45 bytes in 62 characters, with its length character and
    // newline, a factor of 1.38.
    out.reserve(in.size() * 14 / 10);
    for (auto _ : state) {
        out.clear();
        dm::uuencoder e;
        e.feed(in, out);
        e.finish(out);
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, in.size());
}
// The baseline copies just as many bytes as the BinHex file holds, not the whole of raw, so that
// both sides of the ratio stand for the same data. The copy is static because the library can call
// a benchmark function several times.
void BM_memcpy_binhex_data(benchmark::State& s) {
    static const std::string d = data().raw.substr(0, workload_bytes / 4 * 3);
    memcpy_of(s, d);
}
void BM_binhex_encode(benchmark::State& state) {
    std::string out;
    out.reserve(workload_bytes * 14 / 10);
    for (auto _ : state) {
        out.clear();
        dm::string_sink sink(out);
        // Each round reads the file again, so the time includes the reading as well as the
        // encoding.
        dm::binhex_encode(sink, data().binhex_path);
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, workload_bytes / 4 * 3);
}

// --- parsing ---
void BM_memcpy_messages(benchmark::State& state) {
    const auto& msgs = data().messages;
    std::string dst(64 * 1024, '\0');
    for (auto _ : state) {
        for (const auto& m : msgs) {
            if (dst.size() < m.size()) dst.resize(m.size());
            std::memcpy(dst.data(), m.data(), m.size());
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
    }
    set_bytes(state, data().message_bytes);
}
void BM_mime_parse(benchmark::State& state) {
    const auto& msgs = data().messages;
    std::size_t parts = 0;
    for (auto _ : state) {
        // Set back in each round, so after the loop it holds the count of one round and not of
        // all.
        parts = 0;
        for (const auto& m : msgs) {
            dm::memory_source src(m);
            dm::mime_part p;
            dm::mime_parse_tree(src, p);
            parts += p.parts.size();
            benchmark::DoNotOptimize(p.parts.data());
        }
    }
    // Every message has at least its alternative part at the top level, so a sum below the number
    // of messages means that some multipart was not recognised.
    if (parts < msgs.size()) state.SkipWithError("structure not found");
    set_bytes(state, data().message_bytes);
}

#ifdef DM_HAVE_GMIME
void BM_gmime_base64_decode(benchmark::State& state) {
    const auto& in = data().base64_text;
    // Decoded text is shorter than its input, so a buffer of one piece and a little more holds any
    // step's output. Each step writes from its start again.
    std::string out(piece + 16, '\0');
    for (auto _ : state) {
        // GMime keeps what is left between two steps in st and save. They live inside the round,
        // so that they carry over from piece to piece but not from one round to the next.
        int st = 0;
        guint32 save = 0;
        for (std::size_t i = 0; i < in.size(); i += piece) {
            std::size_t n = g_mime_encoding_base64_decode_step(
                reinterpret_cast<const unsigned char*>(in.data()) + i, std::min(piece, in.size() - i),
                reinterpret_cast<unsigned char*>(out.data()), &st, &save);
            benchmark::DoNotOptimize(n);
        }
    }
    set_bytes(state, in.size());
}
void BM_gmime_qp_decode(benchmark::State& state) {
    const auto& in = data().qp_text;
    std::string out(piece + 16, '\0');
    for (auto _ : state) {
        int st = 0;
        guint32 save = 0;
        for (std::size_t i = 0; i < in.size(); i += piece) {
            std::size_t n = g_mime_encoding_quoted_decode_step(
                reinterpret_cast<const unsigned char*>(in.data()) + i, std::min(piece, in.size() - i),
                reinterpret_cast<unsigned char*>(out.data()), &st, &save);
            benchmark::DoNotOptimize(n);
        }
    }
    set_bytes(state, in.size());
}
void BM_gmime_uudecode(benchmark::State& state) {
    const auto& in = data().uu_text;
    std::size_t body = in.find('\n') + 1;  // GMime starts after the "begin" line
    std::string out(piece + 16, '\0');
    for (auto _ : state) {
        // This state tells the decoder that the "begin" line has already been passed, which goes
        // with starting at body.
        int st = GMIME_UUDECODE_STATE_BEGIN;
        guint32 save = 0;
        for (std::size_t i = body; i < in.size(); i += piece) {
            std::size_t n = g_mime_encoding_uudecode_step(
                reinterpret_cast<const unsigned char*>(in.data()) + i, std::min(piece, in.size() - i),
                reinterpret_cast<unsigned char*>(out.data()), &st, &save);
            benchmark::DoNotOptimize(n);
        }
    }
    set_bytes(state, in.size());
}
void BM_gmime_base64_encode(benchmark::State& state) {
    const auto& in = data().raw;
    // GMime writes through a plain pointer and does not know the buffer's size, so the room has to
    // be enough beforehand: 1.4 times the data, and 1024 bytes for small workloads.
    std::string out(in.size() * 14 / 10 + 1024, '\0');
    for (auto _ : state) {
        int st = 0;
        guint32 save = 0;
        std::size_t n = g_mime_encoding_base64_encode_close(reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                                                            reinterpret_cast<unsigned char*>(out.data()), &st, &save);
        benchmark::DoNotOptimize(n);
    }
    set_bytes(state, in.size());
}
void BM_gmime_qp_encode(benchmark::State& state) {
    const auto& in = data().text;
    // In the worst case each byte becomes three characters, with soft line breaks besides; four
    // times the input covers that.
    std::string out(in.size() * 4 + 1024, '\0');
    for (auto _ : state) {
        // GMime's quoted-printable encoder keeps the previous byte in st, so -1 stands for none
        // yet. The other encoders here start at 0.
        int st = -1;
        guint32 save = 0;
        std::size_t n = g_mime_encoding_quoted_encode_close(reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                                                            reinterpret_cast<unsigned char*>(out.data()), &st, &save);
        benchmark::DoNotOptimize(n);
    }
    set_bytes(state, in.size());
}
void BM_gmime_uuencode(benchmark::State& state) {
    const auto& in = data().raw;
    std::string out(in.size() * 14 / 10 + 1024, '\0');
    // Room for the 60 characters of one encoded line, which GMime collects here until the line is
    // full and its length is known.
    unsigned char uubuf[60];
    for (auto _ : state) {
        int st = 0;
        guint32 save = 0;
        std::size_t n = g_mime_encoding_uuencode_close(reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                                                       reinterpret_cast<unsigned char*>(out.data()), uubuf, &st, &save);
        benchmark::DoNotOptimize(n);
    }
    set_bytes(state, in.size());
}
void BM_gmime_parse(benchmark::State& state) {
    const auto& msgs = data().messages;
    // The streams are made before the loop and used in every round, so that their creation is not
    // timed.
    std::vector<GMimeStream*> streams;
    for (const auto& m : msgs)
        streams.push_back(g_mime_stream_mem_new_with_buffer(m.data(), m.size()));
    for (auto _ : state) {
        for (GMimeStream* s : streams) {
            // The last round left the stream at its end; without the reset the parser would find
            // nothing to read.
            g_mime_stream_reset(s);
            GMimeParser* parser = g_mime_parser_new_with_stream(s);
            GMimeMessage* msg = g_mime_parser_construct_message(parser, nullptr);
            benchmark::DoNotOptimize(msg);
            if (msg) g_object_unref(msg);
            g_object_unref(parser);
        }
    }
    for (GMimeStream* s : streams) g_object_unref(s);
    set_bytes(state, data().message_bytes);
}
#endif

// --- whole jobs: each message's structure and the decoded bytes of every
// part that is not a multipart, as saving every attachment needs. Both
// programs do the same work; the outputs are compared once, before timing,
// and a difference makes the figures void.
template <class Take>
void our_job(const std::string& m, std::string& out, Take take) {
    dm::memory_source src(m);
    dm::mime_part top;
    dm::mime_parse_tree(src, top);
    dm::body_options options;
    // The bytes are wanted as they were sent, because GMime's side writes them without changing
    // the charset, and the two would differ otherwise.
    options.convert_charset = false;
    // A lambda cannot name itself, so it is passed to itself as an argument. The return type is
    // written out because it could not be deduced at the recursive call. A message without
    // sub-parts is itself a leaf and is decoded as one.
    auto walk = [&](auto& self, const dm::mime_part& p) -> void {
        if (!p.parts.empty()) {
            for (const auto& sub : p.parts) self(self, sub);
            return;
        }
        out.clear();
        dm::string_sink sink(out);
        dm::mime_decode_body(src, p, sink, options);
        take(out);
    };
    walk(walk, top);
}

void BM_mime_job(benchmark::State& state) {
    const auto& msgs = data().messages;
    std::string out;
    std::size_t parts = 0;
    for (auto _ : state) {
        parts = 0;
        for (const auto& m : msgs)
            our_job(m, out, [&](const std::string& o) {
                ++parts;
                benchmark::DoNotOptimize(o.data());
            });
    }
    // Shown beside the time; BM_gmime_job reports the same counter, so the two counts can be
    // compared.
    state.counters["parts"] = static_cast<double>(parts);
    set_bytes(state, data().message_bytes);
}

#ifdef DM_HAVE_GMIME
// The GMime side of our_job, working on a stream that may have been read before. The view passed
// to take points into an array freed right after the call, so take must not keep it.
template <class Take>
void gmime_job(GMimeStream* s, Take take) {
    g_mime_stream_reset(s);
    GMimeParser* parser = g_mime_parser_new_with_stream(s);
    GMimeMessage* msg = g_mime_parser_construct_message(parser, nullptr);
    auto walk = [&](auto& self, GMimeObject* o) -> void {
        if (!o) return;
        if (GMIME_IS_MULTIPART(o)) {
            GMimeMultipart* mp = GMIME_MULTIPART(o);
            for (int i = 0; i < g_mime_multipart_get_count(mp); ++i) self(self, g_mime_multipart_get_part(mp, i));
            return;
        }
        // An attached message is entered and its own parts are walked, not handed over as one
        // block.
        if (GMIME_IS_MESSAGE_PART(o)) {
            GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(o));
            if (inner) self(self, g_mime_message_get_mime_part(inner));
            return;
        }
        if (!GMIME_IS_PART(o)) return;
        GByteArray* bytes = g_byte_array_new();
        GMimeStream* mem = g_mime_stream_mem_new_with_byte_array(bytes);
        // The stream must not own the array, which is still needed for take and is freed by hand
        // below.
        g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(mem), FALSE);
        // Writing the wrapper to the stream undoes the transfer encoding. A part without content
        // still reaches take, with no bytes, so that it is counted.
        if (GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(o)))
            g_mime_data_wrapper_write_to_stream(content, mem);
        take(std::string_view(reinterpret_cast<const char*>(bytes->data), bytes->len));
        g_object_unref(mem);
        g_byte_array_free(bytes, TRUE);
    };
    if (msg) walk(walk, g_mime_message_get_mime_part(msg));
    // The parts belong to the message, so it is released only after the walk.
    if (msg) g_object_unref(msg);
    g_object_unref(parser);
}

// One stream for each message, in the same order as data().messages, so that an index means the
// same message in both. They are made at the first call and kept to the end of the run.
std::vector<GMimeStream*>& gmime_streams() {
    static std::vector<GMimeStream*> streams = [] {
        std::vector<GMimeStream*> s;
        for (const auto& m : data().messages) s.push_back(g_mime_stream_mem_new_with_buffer(m.data(), m.size()));
        return s;
    }();
    return streams;
}

// The parts of every message decoded by both, compared: the number of
// messages whose outputs differ.
std::size_t job_differences() {
    std::size_t differ = 0;
    const auto& msgs = data().messages;
    for (std::size_t i = 0; i < msgs.size(); ++i) {
        std::vector<std::string> ours, theirs;
        std::string out;
        our_job(msgs[i], out, [&](const std::string& o) { ours.push_back(o); });
        gmime_job(gmime_streams()[i], [&](std::string_view o) { theirs.emplace_back(o); });
        if (ours != theirs) {
            // Only the first message that differs is described on stderr; the others are just
            // counted.
            if (differ == 0) {
                std::fprintf(stderr, "message %zu: %zu parts against %zu\n", i, ours.size(), theirs.size());
                for (std::size_t k = 0; k < std::min(ours.size(), theirs.size()); ++k)
                    if (ours[k] != theirs[k]) {
                        // Ends at the first unequal byte, or at the length of the shorter part
                        // when that is the beginning of the longer one.
                        std::size_t at = 0;
                        while (at < ours[k].size() && at < theirs[k].size() && ours[k][at] == theirs[k][at]) ++at;
                        std::fprintf(stderr, "part %zu: %zu bytes against %zu, first difference at %zu\n", k,
                                     ours[k].size(), theirs[k].size(), at);
                    }
            }
            ++differ;
        }
    }
    return differ;
}

void BM_gmime_job(benchmark::State& state) {
    // Static, so the comparison runs once even when the library calls this function again to find
    // its number of iterations. It also makes the streams before the timing begins.
    static const std::size_t differ = job_differences();
    if (differ) {
        state.SkipWithError(("outputs differ in " + std::to_string(differ) + " messages").c_str());
        return;
    }
    std::size_t parts = 0;
    for (auto _ : state) {
        parts = 0;
        for (GMimeStream* s : gmime_streams())
            gmime_job(s, [&](std::string_view o) {
                ++parts;
                benchmark::DoNotOptimize(o.data());
            });
    }
    state.counters["parts"] = static_cast<double>(parts);
    set_bytes(state, data().message_bytes);
}
#endif

// Collects each benchmark's CPU time per iteration so that the ratios can
// be printed at the end of the run (CPU time, so that other work on a
// shared machine does not count).
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The base class still prints its usual lines; the times are collected on top of that.
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (!r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
    // Keyed by benchmark name, the same strings that the rows in main use. A benchmark that was
    // skipped with an error has no entry, and a later run under the same name replaces the earlier
    // one.
    std::map<std::string, double> times;
};

}  // namespace

// The adjusted time is given in the benchmark's own unit, so all have to use the same one for the
// ratios to be right. The function name becomes the key in the reporter's map, so a renamed
// benchmark needs its row in main changed too.
BENCHMARK(BM_memcpy_base64_text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_base64_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_qp_text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_qp_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_uu_text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_uudecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_binhex_text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_binhex_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_base64_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_uuencode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_qp_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_binhex_data)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_binhex_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_messages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mime_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mime_job)->Unit(benchmark::kMillisecond);
#ifdef DM_HAVE_GMIME
// A build without GMime does not register these, and the table then shows "-" in their column.
BENCHMARK(BM_gmime_base64_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gmime_qp_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gmime_uudecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gmime_base64_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gmime_qp_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gmime_uuencode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gmime_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gmime_job)->Unit(benchmark::kMillisecond);
#endif

int main(int argc, char** argv) {
#ifdef DM_HAVE_GMIME
    // GMime has to be initialised before any other call to it, and so before the benchmarks run.
    g_mime_init();
#endif
    // The base64 alphabet of a part's decoding comes from the resource file
    // beside the program, as the program's does.
    {
        char self[4096];
        // readlink writes no terminating zero, so the string is built from the returned length. On
        // failure it stays empty, and so does the directory. A program at /opt/x/bench_mime gives
        // /opt/x.
        ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir(self, n > 0 ? static_cast<std::size_t>(n) : 0);
        dir = dir.substr(0, dir.rfind('/'));
        dm::program().program_dir = dir;
        dm::open_resources(dir, "");
        // Only a warning: the run goes on without the resource file.
        if (!dm::resources().is_open()) std::fprintf(stderr, "no resource file beside the benchmark\n");
    }
    // Takes the library's own options, such as a filter, out of the arguments before the
    // benchmarks are chosen.
    benchmark::Initialize(&argc, argv);
    data();  // make the workloads before timing anything
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ::unlink(data().binhex_path.c_str());

    // Each row names the benchmarks it is made from. An empty gmime name means that there is no
    // counterpart to compare with.
    struct row {
        const char* what;
        const char* ours;
        const char* gmime;
        const char* baseline;
    } rows[] = {
        {"base64 decode", "BM_base64_decode", "BM_gmime_base64_decode", "BM_memcpy_base64_text"},
        {"quoted-printable decode", "BM_qp_decode", "BM_gmime_qp_decode", "BM_memcpy_qp_text"},
        {"uudecode", "BM_uudecode", "BM_gmime_uudecode", "BM_memcpy_uu_text"},
        {"BinHex decode", "BM_binhex_decode", "", "BM_memcpy_binhex_text"},
        {"base64 encode", "BM_base64_encode", "BM_gmime_base64_encode", "BM_memcpy_raw"},
        {"quoted-printable encode", "BM_qp_encode", "BM_gmime_qp_encode", "BM_memcpy_text"},
        {"uuencode", "BM_uuencode", "BM_gmime_uuencode", "BM_memcpy_raw"},
        {"BinHex encode", "BM_binhex_encode", "", "BM_memcpy_binhex_data"},
        {"MIME structure parse", "BM_mime_parse", "BM_gmime_parse", "BM_memcpy_messages"},
        {"parse + decode every part", "BM_mime_job", "BM_gmime_job", "BM_memcpy_messages"},
    };
    auto& t = reporter.times;
    std::printf("\n%-26s %14s %14s   (time / memcpy of the same bytes; %zu MB, %zu messages)\n", "",
                "this program", "GMime 3", megabytes, message_count);
    for (const auto& r : rows) {
        // A filter or an error can leave a benchmark without a time, and then its row is left out.
        // The test comes first because reading a missing key with [] would add it with a time of
        // 0.
        if (!t.count(r.ours) || !t.count(r.baseline)) continue;
        double base = t[r.baseline];
        char gm[32] = "-";
        // Both columns divide by the same baseline: 12 ms against 4 ms for memcpy prints as 3.00,
        // and lower is faster. Without a GMime time the "-" stays.
        if (*r.gmime && t.count(r.gmime)) std::snprintf(gm, sizeof gm, "%.2f", t[r.gmime] / base);
        std::printf("%-26s %14.2f %14s\n", r.what, t[r.ours] / base, gm);
    }
    benchmark::Shutdown();
    return 0;
}
