/*
 * Checks how billing text is wrapped to a width and that a long text prints as a PDF of more than
 * one page. The wrap cases measure width in characters, so ten characters fill a line. The PDF
 * case creates a QApplication first, because QPdfWriter painting needs one.
 */
#include "billing/billing_print_unit.h"

#include <QApplication>
#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillchart {
namespace {

// Widths counted in characters, so that a width of 10 holds ten characters.
double characters(const QString& text) {
    return double(text.size());
}

TEST(BillingPrint, LinesWrapByWordsAndLongWordsByCharacters) {
    struct wrap_case {
        QString line;
        QStringList printed;
    };
    // An empty line prints as one empty line, and a line of spaces prints as none. Words are
    // trimmed and joined while they fit in ten characters, so "a b c d e" (9) stops before " f". A
    // word longer than the width is cut every ten characters, as "Comprehensive" gives
    // "Comprehens" and "ive".
    const std::vector<wrap_case> cases = {
        {"", {""}},
        {"    ", {}},
        {"  padded  ", {"padded"}},
        {"alpha beta gamma", {"alpha beta", "gamma"}},
        {"Hist: Comprehensive", {"Hist:", "Comprehens", "ive"}},
        {"abcdefghijklmnopqrstuvwxyz", {"abcdefghij", "klmnopqrst", "uvwxyz"}},
        {"a b c d e f g h i j k", {"a b c d e", "f g h i j", "k"}},
    };
    for (const wrap_case& each : cases)
        EXPECT_EQ(wrap_billing_lines({each.line}, characters, 10), each.printed)
            << each.line.toStdString();
}

TEST(BillingPrint, PrintsAPdfOfSeveralPages) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/billing.pdf");
    {
        QPdfWriter writer(path);
        QStringList text;
        for (int i = 0; i < 150; ++i)
            text << QStringLiteral("Line %1 of the billing information, long enough to wrap "
                                   "once it reaches the right margin of the page")
                        .arg(i);
        ASSERT_TRUE(print_billing_info(writer, text.join(QStringLiteral("\r\n"))));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // Page objects are counted by what follows "/Type /Page", so "/Type /Pages" is not counted.
    // The 150 wrapped lines must fill at least two pages.
    EXPECT_GE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "),
              2);
}

} // namespace
} // namespace quillchart
