// Digits drawn into sprite renderers, ones place first.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/Engine.h"
#include "screens/Functions.h"

namespace tr {
namespace {

// A world with n sprite renderers, ten digit sprites named after their value, and a marker sprite
// that every place starts with. The tests compare only the string from shown(), which lists places
// in order with the ones place first, so 64 reads "46".
struct DigitRig {
    World world;
    Functions::Digits digits;
    SpriteRef marker = std::make_shared<Sprite>();
    std::vector<CompRef<SpriteRenderer>> places;

    explicit DigitRig(int n) {
        for (int i = 0; i < 10; ++i) {
            auto s = std::make_shared<Sprite>();
            s->name = std::to_string(i);
            digits[i] = s;
        }
        for (int i = 0; i < n; ++i) {
            auto* r = world.createObject("Place" + std::to_string(i))->addComponent<SpriteRenderer>();
            r->sprite = marker;  // shows whether a place was touched
            places.emplace_back(r);
        }
    }
    // "7_" = ones place 7, tens blank; "#" = untouched.
    std::string shown() const {
        std::string s;
        // Blank is tested before the marker and the name, because reading the name of an empty
        // sprite would dereference null.
        for (auto& p : places) s += !p->sprite ? "_" : p->sprite == marker ? "#" : p->sprite->name;
        return s;
    }
};

TEST(DispNumber, Places) {
    struct Case {
        bool zeros;
        int score, digit, places;
        std::string shown;
    };
    // Digits above the last place are dropped: 100 in two places gives "00" and 2147483647 in
    // three gives "746". DispNumber blanks leading zeros but keeps inner ones (205 is "502") and a
    // lone zero; DispNumberZero fills them, so 7 is "700". A count of 0 or -1 touches no place.
    const Case cases[] = {
        {false, 7, 2, 2, "7_"},   {false, 0, 2, 2, "0_"},     {false, 64, 2, 2, "46"},
        {false, 100, 2, 2, "00"}, {false, 10, 2, 2, "01"},    {false, 5, 3, 3, "5__"},
        {false, 205, 3, 3, "502"}, {false, 64, 1, 2, "4#"},   {false, 0, 0, 2, "##"},
        {false, 12, -1, 2, "##"}, {true, 7, 3, 3, "700"},     {true, 0, 2, 2, "00"},
        {true, 64, 2, 2, "46"},   {true, 12, 0, 2, "##"},     {false, 2147483647, 3, 3, "746"},
    };
    for (const auto& c : cases) {
        // A new rig for each case puts the marker back in every place; otherwise "#" could not be
        // told from an earlier drawing.
        DigitRig rig(c.places);
        if (c.zeros)
            Functions::DispNumberZero(c.score, c.digit, rig.places, {}, rig.digits);
        else
            Functions::DispNumber(c.score, c.digit, rig.places, {}, rig.digits);
        EXPECT_EQ(rig.shown(), c.shown) << (c.zeros ? "DispNumberZero " : "DispNumber ") << c.score << " in "
                                        << c.digit;
    }
}

TEST(DispNumber, BrokenSetUpDrawsWhatItCanWithoutCrashing) {
    LogCapture log;
    DigitRig rig(1);
    // Two digits are asked for but only one renderer exists: the 2 of 42 is still drawn, and the
    // missing tens place costs one log line.
    Functions::DispNumber(42, 2, rig.places, {}, rig.digits);
    EXPECT_EQ(rig.shown(), "2");
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(ReadTexture, PngFileOrNull) {
    LogCapture log;
    std::string png = std::string(TR_BINARY_DIR) + "/assets/art/digits/big_0.png";
    SpriteRef s = Functions::ReadTexture(png, 80, 112);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->file, png);
    EXPECT_EQ(s->pixelWidth, 80);
    EXPECT_EQ(s->pixelHeight, 112);

    std::string notPng = testing::TempDir() + "/not_a_picture.png";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // ReadTexture opens the file.
    std::ofstream(notPng) << "hello";
    EXPECT_FALSE(Functions::ReadTexture(notPng, 10, 10));
    EXPECT_FALSE(Functions::ReadTexture(testing::TempDir() + "/missing.png", 10, 10));
    // One line for each of the two failed reads; the good read above adds none.
    EXPECT_EQ(log.lines.size(), 2u);
}

}  // namespace
}  // namespace tr
