// The order of folder lines, and the colours lines are drawn in.
#include <QtTest>
#include <random>

#include "ui/folders/folder_list_model.h"
#include "store/folder_sort.h"

using namespace dm;
using namespace dm::ui;

namespace {

// Defaults to read and colour 0, so a line takes part in the unread-first or colour checks only
// where its call says so. Flags of 0 make it unread.
message_summary entry(const char* id, const char* sender, const char* subject, std::int32_t date,
                      std::uint32_t flags = flag_read, std::uint8_t colour = 0) {
    message_summary s;
    s.file_name.assign(id);
    s.sender.assign(sender);
    s.subject.assign(subject);
    s.date_value = date;
    s.flags = flags;
    s.colour = colour;
    return s;
}

QStringList ids(const std::vector<message_summary>& l) {
    QStringList out;
    for (const auto& s : l) out << QString::fromLatin1(s.file_name.view().data(), int(s.file_name.view().size()));
    return out;
}

// One folder's worth of lines that tells the orders apart.
std::vector<message_summary> sample() {
    // A and B have equal subjects once case and the Re: prefix are ignored, B and E share date
    // 400, B and D share the sender ann, and A and E share bob. Every order therefore meets a tie,
    // and changing one field can move lines in several of the expected lists.
    return {
        entry("A", "bob", "Lunch", 300),
        entry("B", "Ann", "Re: lunch", 400),
        entry("C", "carl", "Budget", 100, flag_read | flag_urgent),
        entry("D", "ann", "re:  Budget", 200, 0, 3),
        entry("", "zed", "terminator", 999),  // no file name: last
        entry("E", "Bob", "Agenda", 400, flag_read, 9),
    };
}

}  // namespace

// QtTest pairs a slot with the one of the same name ending in _data and runs it once for each row
// added there, so the column names and types must match the QFETCH lines.
class FolderSortTest : public QObject {
    Q_OBJECT
private slots:
    void ordersAsTheirComparisonSays_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("unreadFirst");
        QTest::addColumn<QStringList>("expected");
        // Urgent C leads every order; the entry without a name ends it.
        QTest::newRow("date: newest first, then sender") << 0 << false << QStringList{"C", "B", "E", "A", "D", ""};
        // Only the date turns round: B and E, both at 400, stay in that sequence, and C and the
        // nameless line keep their ends. The result is not order 0 read backwards.
        QTest::newRow("reverse date") << 1 << false << QStringList{"C", "D", "A", "B", "E", ""};
        QTest::newRow("subject, then older first") << 2 << false << QStringList{"C", "E", "D", "A", "B", ""};
        QTest::newRow("sender, then newest first") << 3 << false << QStringList{"C", "B", "D", "E", "A", ""};
        QTest::newRow("subject, then newest first") << 4 << false << QStringList{"C", "E", "D", "B", "A", ""};
        QTest::newRow("colour: highest first, then older") << 5 << false << QStringList{"C", "E", "D", "A", "B", ""};
        // Unread outranks urgent: D, the one line without flag_read, passes C.
        QTest::newRow("unread before read, by date") << 0 << true << QStringList{"D", "C", "B", "E", "A", ""};
    }
    void ordersAsTheirComparisonSays() {
        QFETCH(int, order);
        QFETCH(bool, unreadFirst);
        QFETCH(QStringList, expected);
        auto list = sample();
        sort_summaries(list, order, unreadFirst);
        QCOMPARE(ids(list), expected);
    }

    void reSubjectsSortWithTheirOriginal() {
        QCOMPARE(subject_for_sorting("  Re:  Budget"), std::string_view("Budget"));
        QCOMPARE(subject_for_sorting("RE:Budget"), std::string_view("Budget"));
        QCOMPARE(subject_for_sorting("Re: Re: x"), std::string_view("Re: x"));  // one prefix only
        QCOMPARE(subject_for_sorting("Ready"), std::string_view("Ready"));
        auto a = entry("1", "x", "Re: Lunch", 5), b = entry("2", "x", "lunch", 5);
        // Zero means a full tie: the subjects are equal once prefix and case are dropped, dates
        // and senders match, and the differing file names do not count.
        QCOMPARE(compare_summaries(a, b, sort_subject_date, false), 0);
    }

    // The sort is stable and agrees with the comparison for every order,
    // over lines that share senders, subjects and dates.
    void sortAgreesWithTheComparisonAndIsStable() {
        std::mt19937 rng(7);
        const char* senders[] = {"ann", "Ann", "bob", "\xc9mile", "\xe9mile", ""};
        // Long subjects that agree in their first 31 characters, in
        // either case, are told apart by the rest.
        const char* subjects[] = {"Re: x", "x", "X", "  re:x", "y", "",
                                  "The quarterly budget meeting: pt A", "the quarterly budget meeting: pt a",
                                  "Re: The quarterly budget meeting: pt B"};
        std::vector<message_summary> list;
        // 6 senders, 9 subjects and 20 dates make 1080 combinations, so among 3000 lines many
        // agree in all three. The file name is the running number, which records where each line
        // stood before the sort.
        for (int i = 0; i < 3000; ++i) {
            auto s = entry(std::to_string(i).c_str(), senders[rng() % 6], subjects[rng() % 9],
                           static_cast<std::int32_t>(rng() % 20), (rng() % 2 ? flag_read : 0) | (rng() % 7 == 0 ? flag_urgent : 0),
                           static_cast<std::uint8_t>(rng() % 16));
            if (i % 500 == 0) s.file_name.clear();
            list.push_back(s);
        }
        for (int order = 0; order < sort_order_count; ++order)
            for (bool unread : {false, true}) {
                // A fresh copy each time keeps the input in number order, which the stability
                // check below relies on.
                auto sorted = list;
                sort_summaries(sorted, order, unread);
                for (std::size_t i = 1; i < sorted.size(); ++i) {
                    int c = compare_summaries(sorted[i - 1], sorted[i], order, unread);
                    QVERIFY2(c <= 0, qPrintable(QStringLiteral("order %1 at %2").arg(order).arg(i)));
                    // Equal neighbours must keep rising numbers. Nameless lines are left out
                    // because std::stoi throws on an empty string.
                    if (c == 0 && !sorted[i].file_name.empty() && !sorted[i - 1].file_name.empty())
                        QVERIFY(std::stoi(std::string(sorted[i - 1].file_name.view())) <
                                std::stoi(std::string(sorted[i].file_name.view())));
                }
            }
    }

    void lineColours_data() {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<int>("colour");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("urgent is red over its colour") << quint32(flag_urgent | flag_expired) << 7 << QColor(255, 0, 0);
        QTest::newRow("transient marker in the highlight colour")
            << quint32(flag_transient | flag_expired) << 7 << QColor(0xC0, 0x50, 0x00);
        QTest::newRow("expired is grey") << quint32(flag_expired) << 3 << QColor(128, 128, 128);
        QTest::newRow("green") << quint32(0) << 3 << QColor(0, 255, 0);
        QTest::newRow("navy") << quint32(0) << 8 << QColor(0, 0, 128);
        // The default is an invalid QColor, which does not compare equal to black.
        QTest::newRow("colour 0 is the default") << quint32(0) << 0 << QColor();
        QTest::newRow("colour 15 is the default") << quint32(0) << 15 << QColor();
    }
    void lineColours() {
        QFETCH(quint32, flags);
        QFETCH(int, colour);
        QFETCH(QColor, expected);
        message_summary s = entry("A", "x", "y", 1, flags, static_cast<std::uint8_t>(colour));
        QCOMPARE(line_colour(s), expected);
    }

    void copiesToSelfShowTheirRecipient() {
        // The sender field holds the recipient here; flag_copy_to_self alone decides whether the
        // text gets the To: prefix.
        auto s = entry("A", "Carol <carol@example.com>", "x", 1, flag_copy_to_self);
        QCOMPARE(sender_text(s), std::string("To: Carol <carol@example.com>"));
        s.flags = 0;
        QCOMPARE(sender_text(s), std::string("Carol <carol@example.com>"));
    }

    void printedListHasOneLinePerMessage() {
        std::vector<message_summary> l = {entry("A", "ann", "Hi", 1, 0), entry("B", "bob", "Re: hi", 2, flag_read | flag_replied | flag_mime)};
        l[0].size = 120;
        l[0].date_text.assign(" 3 Feb 26 10:00");
        l[1].size = 64;
        l[1].flags |= flag_selected;
        std::string all = print_list_text("Work", "3 Feb 2026", l, false);
        // The first three characters are the marks: * for unread, then R for replied and M for
        // MIME, with a blank where a mark is missing. Bob's date text is empty, so two tabs meet
        // before his size.
        QCOMPARE(QString::fromStdString(all),
                 QStringLiteral("Contents of folder 'Work' as at 3 Feb 2026.\n\n*  \tann\tHi\t 3 Feb 26 10:00\t120 chr\n"
                                " RM\tbob\tRe: hi\t\t64 chr\n"));
        QVERIFY(print_list_text("Work", "x", l, true).find("ann") == std::string::npos);
    }
};

QTEST_MAIN(FolderSortTest)
#include "folder_sort_test.moc"
