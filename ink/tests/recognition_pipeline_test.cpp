// The steps around the recognition engine, and the synthetic ink they are tried on.
#include "ink/recognition_pipeline.h"
#include "ink/synthetic_ink.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numbers>
#include <unistd.h>

using namespace quillchart;
using namespace quillchart::recognition;

namespace {

// The first style of a neatness level; the joined hand is the second one, as the test on pen lifts
// shows.
WritingStyle print_style(Neatness level = Neatness::neat) {
    return standard_styles(level).front();
}

double degrees(double radians) {
    // Converts estimate_slant's radians for comparison with the styles' slant_degrees.
    return radians * 180.0 / std::numbers::pi;
}

} // namespace

TEST(SyntheticInk, SameSeedSameInkOtherSeedOtherInk) {
    const SyntheticHand hand;
    const auto style = print_style(Neatness::typical);
    const ink::Ink first = hand.write("Metformin", style, 42);
    // Seed 42 twice must give equal ink and seed 43 different ink, so variation comes only from
    // the seed.
    EXPECT_EQ(first, hand.write("Metformin", style, 42));
    EXPECT_NE(first, hand.write("Metformin", style, 43));
    ASSERT_FALSE(first.strokes.empty());
    for (const auto& stroke : first.strokes) {
        ASSERT_TRUE(stroke.has_pressure());
        // Every packet carries pressure strictly above 0 and at most 1.
        for (const auto& p : stroke.packets) {
            EXPECT_GT(p.pressure, 0.0f);
            EXPECT_LE(p.pressure, 1.0f);
        }
    }
}

TEST(SyntheticInk, JoinedHandLiftsThePenLessThanPrint) {
    const SyntheticHand hand;
    // The second neat style is joined; turning joined off on the copy writes the same word with a
    // lift between letters.
    WritingStyle cursive = standard_styles(Neatness::neat)[1];
    ASSERT_TRUE(cursive.joined);
    const std::size_t joined = hand.write("minimum", cursive, 1).strokes.size();
    cursive.joined = false;
    const std::size_t lifted = hand.write("minimum", cursive, 1).strokes.size();
    EXPECT_LE(joined, 3u); // the body and two dots
    EXPECT_GE(lifted, 6u);
}

TEST(SyntheticInk, SloppierHandsStrayFurtherFromTheLine) {
    // The spread of the lowest points of "mmmm" (all on the baseline) grows with carelessness.
    const SyntheticHand hand;
    // Averages over ten seeds the signed offset of each word's lowest point from y 1200, the
    // test's baseline, and takes its magnitude, so a hand that sags or rises more on average
    // scores higher.
    auto spread = [&](Neatness level) {
        WritingStyle style = print_style(level);
        double total = 0.0;
        for (std::uint32_t seed = 0; seed < 10; ++seed) {
            const auto box = hand.write("mmmm", style, seed).bounds(ink::BoundsMode::points_only);
            total += double(box->bottom - 1200);
        }
        return std::abs(total / 10.0);
    };
    EXPECT_LT(spread(Neatness::neat), spread(Neatness::sloppy));
}

TEST(SyntheticInk, MissingOrBrokenFontIsAnError) {
    // The process id keeps parallel runs apart; broken.jhf holds text that is not a Hershey font.
    const auto folder =
        std::filesystem::temp_directory_path() / ("qc_hershey_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "broken.jhf") << "not a font\n";
    // The hand reads its fonts from that folder; a font that fails to parse and one with no file
    // must both throw runtime_error on write.
    const SyntheticHand hand(folder);
    WritingStyle style;
    style.font = "broken";
    EXPECT_THROW(hand.write("a", style, 1), std::runtime_error);
    style.font = "absent";
    EXPECT_THROW(hand.write("a", style, 1), std::runtime_error);
    // Removed only after the checks, which do not stop the test when they fail.
    std::filesystem::remove_all(folder);
}

TEST(Deslant, FindsAndRemovesTheLeanOfAWord) {
    // The script fonts lean by themselves, so the lean found is compared with the same word
    // written upright.
    const SyntheticHand hand;
    for (const auto& style_template : standard_styles(Neatness::neat)) {
        WritingStyle style = style_template;
        // Writing at slant 0 first measures each font's own lean; only futural is expected to be
        // upright by itself, within 3°.
        style.slant_degrees = 0.0;
        const double own = degrees(estimate_slant(hand.write("Hill Thumb", style, 7)));
        if (style.font == "futural") {
            EXPECT_NEAR(own, 0.0, 3.0);
        }
        for (const double lean : {-10.0, 15.0, 25.0}) {
            style.slant_degrees = lean;
            const ink::Ink word = hand.write("Hill Thumb", style, 7);
            SCOPED_TRACE(style.font + " leaning " + std::to_string(lean));
            // The measured lean less the font's own must be within 5° of the requested one,
            // checked at −10°, 15° and 25°.
            EXPECT_NEAR(degrees(estimate_slant(word)) - own, lean, 5.0);
            // remove_slant with the estimate must bring the word within 4° of upright while
            // keeping every point.
            const ink::Ink upright = remove_slant(word, estimate_slant(word));
            EXPECT_NEAR(degrees(estimate_slant(upright)), 0.0, 4.0);
            EXPECT_EQ(upright.point_count(), word.point_count());
        }
    }
    // Empty ink has no lean to find and gives exactly 0.
    EXPECT_EQ(estimate_slant(ink::Ink{}), 0.0);
}

TEST(SplitLines, APageComesApartIntoItsLinesInOrder) {
    const SyntheticHand hand;
    const std::vector<std::string> text = {"no known allergies", "follow up in two weeks",
                                           "lungs clear"};
    // Every style at the neat and sloppy levels writes the same three lines with seed 3.
    for (const Neatness level : {Neatness::neat, Neatness::sloppy}) {
        for (const auto& style : standard_styles(level)) {
            SCOPED_TRACE(style.font + " " + neatness_name(level));
            const ink::Ink page = hand.write_page(text, style, 3);
            const auto lines = split_lines(page);
            // The lines' strokes must add up to the page's, and each line's top must be strictly
            // above the next, so lines come out top to bottom.
            ASSERT_EQ(lines.size(), text.size());
            std::size_t strokes = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                strokes += lines[i].strokes.size();
                if (i > 0) {
                    EXPECT_LT(lines[i - 1].bounds(ink::BoundsMode::points_only)->top,
                              lines[i].bounds(ink::BoundsMode::points_only)->top);
                }
            }
            EXPECT_EQ(strokes, page.strokes.size());
        }
    }
}

TEST(SplitLines, OneLineStaysOneLineWithDotsBarsAndDescenders) {
    // Dots, T-bars and the loops below the line must not make lines of their own.
    const SyntheticHand hand;
    for (const Neatness level : {Neatness::neat, Neatness::typical, Neatness::sloppy}) {
        for (const auto& style : standard_styles(level)) {
            // The texts carry dots, t-bars, descenders and a decimal point; each of five seeds,
            // for every style at every level, must give exactly one line.
            for (const char* text :
                 {"lungs clear", "refill for three months", "Thompson", "113.6", "fijiq"}) {
                for (std::uint32_t seed = 0; seed < 5; ++seed) {
                    ASSERT_EQ(split_lines(hand.write(text, style, seed)).size(), 1u)
                        << text << ' ' << style.font << ' ' << neatness_name(level) << ' ' << seed;
                }
            }
        }
    }
    // Empty ink splits into no lines at all, not one empty line.
    EXPECT_TRUE(split_lines(ink::Ink{}).empty());
}

TEST(Render, DrawsBlackInkOnWhiteCroppedWithAMargin) {
    const SyntheticHand hand;
    const ink::Ink word = hand.write("Hill", print_style(), 1);
    const QImage image = render_for_recognition(word);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
    const auto box = *word.bounds(ink::BoundsMode::points_only);
    const RenderOptions options;
    // Points are taken as 2540 units per inch and drawn at 96 dpi, so a word 5080 units wide
    // becomes about 192 pixels plus a margin on each side, within 2 pixels.
    EXPECT_NEAR(image.width(), double(box.width()) * 96.0 / 2540.0 + 2 * options.margin, 2.0);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // Dark pixels may reach 3 pixels into the margin; anything further out fails.
            const bool in_margin = x < options.margin - 3 || y < options.margin - 3 ||
                                   x >= image.width() - options.margin + 3 ||
                                   y >= image.height() - options.margin + 3;
            // A value below 128 counts as ink; at least 50 such pixels must exist, and empty ink
            // renders to a null image.
            if (row[x] < 128) {
                ++dark;
                EXPECT_FALSE(in_margin) << x << ',' << y;
            }
        }
    }
    EXPECT_GT(dark, 50);
    EXPECT_TRUE(render_for_recognition(ink::Ink{}).isNull());
}

TEST(Factoids, EachMapsToItsEngineSettings) {
    struct Case {
        const char* factoid;
        const char* canonical;
        bool dictionary;
        bool single_character;
        TextFormat format;
    };
    // Names match without case and empty or unknown ones fall back to DEFAULT; only DEFAULT turns
    // on the dictionary, and only ONECHAR and UPPERCHAR read a single character.
    const Case cases[] = {
        {"DEFAULT", "DEFAULT", true, false, TextFormat::free_text},
        {"", "DEFAULT", true, false, TextFormat::free_text},
        {"SOMETHING ELSE", "DEFAULT", true, false, TextFormat::free_text},
        {"NONE", "NONE", false, false, TextFormat::free_text},
        {"digit", "DIGIT", false, false, TextFormat::digits},
        {"NUMBER", "NUMBER", false, false, TextFormat::number},
        {"PERCENT", "PERCENT", false, false, TextFormat::percent},
        {"DATE", "DATE", false, false, TextFormat::date},
        {"TIME", "TIME", false, false, TextFormat::time},
        {"TELEPHONE", "TELEPHONE", false, false, TextFormat::telephone},
        {"POSTALCODE", "POSTALCODE", false, false, TextFormat::postal_code},
        {"ONECHAR", "ONECHAR", false, true, TextFormat::single_character},
        {"UPPERCHAR", "UPPERCHAR", false, true, TextFormat::single_character},
        {"WORDLIST", "WORDLIST", false, false, TextFormat::word_list},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factoid);
        const FactoidProfile profile = profile_for_factoid(c.factoid);
        EXPECT_EQ(profile.factoid, c.canonical);
        EXPECT_EQ(profile.dictionary, c.dictionary);
        EXPECT_EQ(profile.single_character, c.single_character);
        EXPECT_EQ(profile.format, c.format);
    }
    // Numeric fields may only read digits and their separators.
    EXPECT_EQ(profile_for_factoid("DIGIT").whitelist, "0123456789");
    EXPECT_EQ(profile_for_factoid("DATE").whitelist.find_first_of("ABCabc"), std::string::npos);
    EXPECT_EQ(profile_for_factoid("UPPERCHAR").whitelist.find('a'), std::string::npos);
}

TEST(DigitRepair, LettersThatLookLikeDigitsBecomeThem) {
    // Each look-alike maps to one digit; longer strings are repaired throughout, as l2O/8O
    // becoming 120/80 shows, and text with no look-alikes, such as 99213 or x-%, stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"O", "0"},           {"o", "0"},       {"D", "0"},
        {"Q", "0"},           {"l", "1"},       {"I", "1"},
        {"i", "1"},           {"|", "1"},       {"Z", "2"},
        {"z", "2"},           {"S", "5"},       {"s", "5"},
        {"G", "6"},           {"b", "6"},       {"T", "7"},
        {"B", "8"},           {"g", "9"},       {"q", "9"},
        {"l2O/8O", "120/80"}, {"3B.6", "38.6"}, {"1/5/2O24", "1/5/2024"},
        {"99213", "99213"},   {"x-%", "x-%"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(repair_digits(in), out) << in;
    }
}

TEST(FormatChecks, WellFormedValuesPassAndOthersFail) {
    struct Case {
        TextFormat format;
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {TextFormat::digits, "99213", true},
        {TextFormat::digits, "99 213", false},
        {TextFormat::digits, "", false},
        {TextFormat::number, "72", true},
        {TextFormat::number, "-3.5", true},
        {TextFormat::number, "120/80", true},
        {TextFormat::number, "120//80", false},
        {TextFormat::number, "1.2.3", false},
        {TextFormat::percent, "45%", true},
        {TextFormat::percent, "4.5", true},
        {TextFormat::percent, "%45", false},
        {TextFormat::date, "12/03/2024", true},
        {TextFormat::date, "31.12.99", true},
        {TextFormat::date, "2024-03-12", true},
        {TextFormat::date, "13/13/2024", false},
        {TextFormat::date, "00/10/2024", false},
        {TextFormat::date, "12/03/202", false},
        {TextFormat::time, "23:59", true},
        {TextFormat::time, "9.30", true},
        {TextFormat::time, "2:15 PM", true},
        {TextFormat::time, "24:00", false},
        {TextFormat::time, "13:00 pm", false},
        {TextFormat::time, "10:75", false},
        {TextFormat::telephone, "(555) 123-4567", true},
        {TextFormat::telephone, "12-34", false},
        {TextFormat::postal_code, "90210", true},
        {TextFormat::postal_code, "90210-1234", true},
        {TextFormat::postal_code, "K1A 0B1", true},
        {TextFormat::postal_code, "9021", false},
        {TextFormat::single_character, "A", true},
        {TextFormat::single_character, "AB", false},
        {TextFormat::free_text, "x", true},
        {TextFormat::free_text, "", false},
    };
    // A number may be a pair split by one slash, and a percent may drop its sign; dates take
    // slash, dot or dash layouts; times take 24-hour or 12-hour forms, so 13:00 pm fails; postal
    // codes cover five digits, five plus four, and the K1A 0B1 shape.
    for (const Case& c : cases) {
        EXPECT_EQ(is_well_formed(c.format, c.text), c.ok) << c.text;
    }
}

TEST(CleanReading, SpacesAndDigitRepairFollowTheFactoid) {
    // Runs of spaces collapse to one, each line is trimmed and the trailing newline is dropped.
    EXPECT_EQ(tidy_spaces("  two   words \n next  line \n"), "two words\nnext line");
    // NUMBER repairs look-alikes and removes the spaces around the slash; TIME repairs the digits
    // but keeps pm and the space before it; NONE changes nothing.
    EXPECT_EQ(clean_reading(profile_for_factoid("NUMBER"), "l2O / 8O"), "120/80");
    EXPECT_EQ(clean_reading(profile_for_factoid("DEFAULT"), " Sore  throat "), "Sore throat");
    EXPECT_EQ(clean_reading(profile_for_factoid("TIME"), "lO:3O pm"), "10:30 pm");
    EXPECT_EQ(clean_reading(profile_for_factoid("NONE"), "lO"), "lO");
}
