/*
 * Rendering tests that write forms to PDF and read them back with the external pdftotext and
 * pdftoppm tools. The fixture builds one form from a grey-framed JPEG paper, a three-box
 * definition, a named patient and one horizontal ink stroke. Tests then check word positions in
 * inches, page order and size, dark pixels where the ink lies, the cutting of captions wider than
 * their box, and the reasons or exceptions given for bad output paths or pictures. A
 * QGuiApplication is created once, before any painting.
 */
#include "forms/form_render_unit.h"
#include "ink/ink_jpeg.h"
#include "ink/ink_payload.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillchart::forms {
namespace {

// argc and argv are static because the application keeps using them after construction. The
// application is made only if none exists yet and is never deleted, so later tests reuse it.
void ensure_application() {
    static int argc = 1;
    static char name[] = "forms_render_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application =
        QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)application;
}

struct pdf_word {
    QString text;
    QRectF inches;
    int page = 0;
};

// The words pdftotext finds, with their boxes in inches from the page's top-left corner.
std::vector<pdf_word> words_of(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(30000));
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    std::vector<pdf_word> words;
    int page = 0;
    // Matches either a page tag or a word with its box. Each page tag advances the counter, so
    // words on the first page get page 1. pdftotext gives points, and dividing by 72 turns them
    // into inches.
    static const QRegularExpression token(
        QLatin1String(R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" )re"
                      R"re(yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        if (match.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        const double x0 = match.captured(1).toDouble() / 72.0;
        const double y0 = match.captured(2).toDouble() / 72.0;
        const double x1 = match.captured(3).toDouble() / 72.0;
        const double y1 = match.captured(4).toDouble() / 72.0;
        words.push_back({match.captured(5), QRectF(QPointF(x0, y0), QPointF(x1, y1)), page});
    }
    return words;
}

// Returns the first exact match on the given page, or null, which the tests check before reading
// the box.
const pdf_word* find_word(const std::vector<pdf_word>& words, const QString& text, int page = 1) {
    for (const pdf_word& word : words)
        if (word.text == text && word.page == page)
            return &word;
    return nullptr;
}

QByteArray as_bytes(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// A form whose boxes sit at known places, on a grey-framed paper, with a stroke of ink
// across (1.0, 5.0) to (3.0, 5.0) inches.
class FormRender : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_application();
        ASSERT_TRUE(directory.isValid());
        // The paper is 850 by 1100 pixels, which is 8.5 by 11 inches at 100 pixels per inch.
        QImage paper(850, 1100, QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter frame(&paper);
        frame.setPen(QColor(200, 200, 200));
        frame.drawRect(10, 10, 830, 1080);
        frame.end();
        form.form_picture = as_bytes(ink::encode_jpeg(paper));
        // Shape 1 holds two fields that render as the patient's names. Shape 2 holds the caption
        // "Signature" at 4.5 inches across. Shape 3 is a 0.3-inch-wide box whose caption cannot
        // fit.
        form.set_definition(
            7, QStringLiteral("[general]\r\nw=8.50\r\nh=11.00\r\nshape_number=3\r\n"
                              "[form_shape_1]\r\nx=1.00\r\ny=2.00\r\nw=4.00\r\nh=0.40\r\n"
                              "field_name_counter=2\r\nfield_0=3\r\nfield_1=2\r\n"
                              "font_size=-0.20\r\n"
                              "[form_shape_2]\r\nx=4.50\r\ny=9.00\r\nw=3.00\r\nh=0.50\r\n"
                              "font_size=-0.25\r\ncaption=Signature\r\n"
                              "[form_shape_3]\r\nx=6.00\r\ny=1.00\r\nw=0.30\r\nh=0.40\r\n"
                              "font_size=-0.20\r\ncaption=Overflowingcaption\r\n"));
        patient.first_name = QStringLiteral("Annabel");
        patient.last_name = QStringLiteral("Smithers");
        form.patient = &patient;

        ink::Ink strokes;
        std::vector<ink::Packet> points;
        // Ink units are 2540 to the inch, so x runs from 2540 to 2540 + 50 * 102 = 7640, about 1.0
        // to 3.0 inches, at y = 12700, which is 5.0 inches.
        for (int i = 0; i <= 50; ++i)
            points.push_back({2540 + i * 102, 5 * 2540, 0.8f, 0});
        ink::DrawingAttributes wide;
        wide.width = wide.height = 200.0; // 0.08 inch, several pixels wide when read back
        strokes.strokes.push_back(ink::make_stroke(points, wide));
        form.ink_payload = as_bytes(ink::ink_to_stream(strokes));
        form.payload_is_isf = true;
    }

    QString pdf_path(const char* name) const { return directory.filePath(QLatin1String(name)); }

    QTemporaryDir directory;
    TForm_info form;
    Tpatient patient;
};

// The line joining the names is also the PDF's third write argument.
TEST_F(FormRender, PdfHasTheBoxTextsWhereTheBoxesSay) {
    const QString pdf = pdf_path("form.pdf");
    QString reason;
    ASSERT_TRUE(write_form_pdf(pdf, {page_for_filling(form, QDateTime::currentDateTime())},
                               QStringLiteral("Patient Smithers Annabel"), reason))
        << reason.toStdString();
    const std::vector<pdf_word> words = words_of(pdf);

    const pdf_word* first = find_word(words, QStringLiteral("Annabel"));
    const pdf_word* last = find_word(words, QStringLiteral("Smithers"));
    ASSERT_TRUE(first && last);
    EXPECT_NEAR(first->inches.left(), 1.0, 0.05);
    // The last name must start right of the first name's box, so the two field values are separate
    // words with a gap between them.
    EXPECT_GT(last->inches.left(), first->inches.right()) << "values joined by a blank";
    // One line centred in the box from 2.0 to 2.4 inches.
    EXPECT_GE(first->inches.top(), 2.0 - 0.03);
    EXPECT_LE(first->inches.bottom(), 2.4 + 0.03);
    EXPECT_NEAR(first->inches.center().y(), 2.2, 0.08);

    const pdf_word* signature = find_word(words, QStringLiteral("Signature"));
    ASSERT_TRUE(signature);
    EXPECT_NEAR(signature->inches.left(), 4.5, 0.05);
    // 9.25 is the middle of shape 2, which runs from 9.0 to 9.5 inches.
    EXPECT_NEAR(signature->inches.center().y(), 9.25, 0.1);

    // A text wider than its box is cut at the box's edge.
    for (const pdf_word& word : words) {
        if (word.text.startsWith(QStringLiteral("Overfl"))) {
            // Shape 3 ends at 6.0 + 0.3 = 6.3 inches, and 0.02 inch of slack is allowed for the
            // word box.
            EXPECT_LE(word.inches.right(), 6.3 + 0.02) << word.text.toStdString();
        }
    }

    // The page is the form's size, and the ink lies where its strokes are.
    QProcess render;
    // At 50 dots per inch an 8.5 by 11 inch page becomes 425 by 550 pixels, so a wrong page size
    // fails the size check.
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-gray"),
                  QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, pdf_path("form")});
    ASSERT_TRUE(render.waitForFinished(30000));
    const QImage png(pdf_path("form.png"));
    ASSERT_EQ(png.size(), QSize(425, 550));
    // Takes the darkest of five pixels in a column around the point, so a stroke off by a pixel or
    // two still counts as dark below grey 128.
    auto dark = [&](double x_inches, double y_inches) {
        int darkest = 255;
        for (int dy = -2; dy <= 2; ++dy)
            darkest =
                std::min(darkest, qGray(png.pixel(int(x_inches * 50), int(y_inches * 50) + dy)));
        return darkest < 128;
    };
    EXPECT_TRUE(dark(1.5, 5.0));
    EXPECT_TRUE(dark(2.5, 5.0));
    // 4.0 inches is past the stroke's 3.0-inch end, and the 6.0-inch point lies an inch below it.
    EXPECT_FALSE(dark(4.0, 5.0)) << "no ink past the stroke's end";
    EXPECT_FALSE(dark(2.0, 6.0));
}

TEST_F(FormRender, FiledFormShowsTheTextsItWasFiledWith) {
    // With ink and picture cleared, the filed text "Filed" for shape 2 should be the only word in
    // the PDF, so neither the patient's names nor the shapes' captions are drawn for a filed form.
    form.fill_text =
        QStringLiteral("[g]\r\nsn=3\r\nfs_2=Filed\r\nir_x=0.00").split(QStringLiteral("\r\n"));
    form.ink_payload.clear();
    form.form_picture.clear();
    const QString pdf = pdf_path("filed.pdf");
    QString reason;
    ASSERT_TRUE(write_form_pdf(pdf, {page_for_filed_form(form)}, QString(), reason))
        << reason.toStdString();
    const std::vector<pdf_word> words = words_of(pdf);
    ASSERT_EQ(words.size(), 1u) << "only the filed text, on white paper";
    EXPECT_EQ(words[0].text, QStringLiteral("Filed"));
    EXPECT_NEAR(words[0].inches.left(), 4.5, 0.05);
}

TEST_F(FormRender, ThreePagesEachWithTheirOwnTexts) {
    // The copies share the first form's definition until the third gets its own landscape one, and
    // each points at a different patient.
    TForm_info second = form, third = form;
    Tpatient others[2];
    others[0].first_name = QStringLiteral("Bertram");
    others[1].first_name = QStringLiteral("Cordelia");
    second.patient = &others[0];
    third.patient = &others[1];
    third.set_definition(8, QStringLiteral("[general]\r\nw=11.00\r\nh=8.50\r\nshape_number=1\r\n"
                                           "[form_shape_1]\r\nx=9.00\r\ny=7.00\r\nw=1.50\r\n"
                                           "h=0.40\r\nfield_name_counter=1\r\nfield_0=3\r\n"));
    const QDateTime now = QDateTime::currentDateTime();
    const QString pdf = pdf_path("three.pdf");
    QString reason;
    ASSERT_TRUE(write_form_pdf(
        pdf,
        {page_for_filling(form, now), page_for_filling(second, now), page_for_filling(third, now)},
        QString(), reason))
        << reason.toStdString();
    const std::vector<pdf_word> words = words_of(pdf);
    EXPECT_NE(find_word(words, QStringLiteral("Annabel"), 1), nullptr);
    EXPECT_NE(find_word(words, QStringLiteral("Bertram"), 2), nullptr);
    const pdf_word* landscape = find_word(words, QStringLiteral("Cordelia"), 3);
    ASSERT_TRUE(landscape);
    EXPECT_NEAR(landscape->inches.left(), 9.0, 0.05) << "a page of 11 x 8.5 inches";
    // The first patient's name must not spill onto the second page.
    EXPECT_EQ(find_word(words, QStringLiteral("Annabel"), 2), nullptr);
}

TEST_F(FormRender, TextsWiderThanTheirBoxAreCutAtTheEnd) {
    // Keys are shape numbers; the two fields of shape 1 fit together and shape 2's caption fits
    // whole.
    const QMap<int, QString> texts = fitted_box_texts(form, QDateTime::currentDateTime(), 96.0);
    EXPECT_EQ(texts.value(1), QStringLiteral("Annabel Smithers")) << "fits its 4-inch box";
    EXPECT_EQ(texts.value(2), QStringLiteral("Signature"));
    const QString cut = texts.value(3);
    EXPECT_FALSE(cut.isEmpty());
    EXPECT_LT(cut.size(), QStringLiteral("Overflowingcaption").size());
    // The cut text must be a non-empty prefix of the caption, shorter than the whole caption.
    EXPECT_TRUE(QStringLiteral("Overflowingcaption").startsWith(cut));

    struct shape {
        double w, h;
        page_orientation expected;
    };
    // A square page, 6 by 6, counts as landscape.
    for (const shape& s : {shape{8.5, 11.0, page_orientation::portrait},
                           shape{11.0, 8.5, page_orientation::landscape},
                           shape{6.0, 6.0, page_orientation::landscape}})
        EXPECT_EQ(orientation_for(s.w, s.h), s.expected) << s.w << " x " << s.h;
}

TEST_F(FormRender, AnUnwritableFileOrBrokenPictureIsAReason) {
    QString reason;
    // The directory does not exist, so the write fails and returns a reason with the fixed prefix.
    EXPECT_FALSE(write_form_pdf(pdf_path("missing/dir/form.pdf"),
                                {page_for_filling(form, QDateTime::currentDateTime())}, QString(),
                                reason));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Unable to prepare Form.\r\nReason: ")))
        << reason.toStdString();
    // A bad picture makes page_for_filling itself throw, before any file is written.
    form.form_picture = QByteArray("not a jpeg");
    EXPECT_THROW(page_for_filling(form, QDateTime::currentDateTime()), std::exception);
}

} // namespace
} // namespace quillchart::forms
