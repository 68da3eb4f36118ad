// The second test hand: repeatable, able to write every character the fields use, and
// writing one line left to right at about the size asked for.
#include "ink/sketched_hand.h"

#include <gtest/gtest.h>

using namespace quillchart;
using namespace quillchart::recognition;

TEST(SketchedHand, TheSameSeedWritesTheSameStrokesAndAnotherSeedOthers) {
    const SketchedHand hand;
    const ink::Ink first = hand.write("02/05/1961", Neatness::typical, 42);
    EXPECT_EQ(first, hand.write("02/05/1961", Neatness::typical, 42));
    EXPECT_NE(first, hand.write("02/05/1961", Neatness::typical, 43));
    EXPECT_NE(first, hand.write("02/05/1961", Neatness::sloppy, 42));
}

TEST(SketchedHand, WritesEveryCharacterOfTheFieldsOnOneLine) {
    const std::string characters = "0123456789/.%-' ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                   "abcdefghijklmnopqrstuvwxyz";
    for (const char c : characters) {
        EXPECT_TRUE(SketchedHand::can_write(c)) << c;
    }
    EXPECT_FALSE(SketchedHand::can_write('@'));

    const SketchedHand hand;
    for (const Neatness level : {Neatness::neat, Neatness::typical, Neatness::sloppy}) {
        const ink::Ink ink = hand.write("Kowalski 120/80", level, 7, 500, 1200);
        const auto box = ink.bounds(ink::BoundsMode::points_only);
        ASSERT_TRUE(box);
        for (const auto& stroke : ink.strokes) {
            EXPECT_GE(stroke.packets.size(), 2u);
        }
        // Capitals of 4.8 to 7.6 mm on one line (tilted a little): far wider than high, and
        // the baseline given lies inside it.
        EXPECT_GT(box->height(), 350);
        EXPECT_LT(box->height(), 2500);
        EXPECT_GT(box->width(), 3 * box->height());
        EXPECT_LT(box->top, 1200);
        EXPECT_GT(box->bottom, 1100);
        EXPECT_NEAR(box->left, 500, 400);
    }
}
