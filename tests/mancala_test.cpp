/*
 * Checks the board class by capturing what it prints. The fixture swaps the buffer of std::cout
 * for a recording one before each of its tests, so printMe runs unchanged while its text and
 * flushes land in memory to be compared with literal rows. Format, buffer and error state are put
 * back afterwards, because std::cout is shared by the whole process. Tests without the fixture
 * check type traits and the exception thrown for short input.
 */
#include "mancala.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <iomanip>
#include <iostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The two lines printMe writes, given the cell fields of each row.
std::string rows(const std::string& topCells, const std::string& bottomCells) {
    return topCells + "    (Top: Player 2)\n" + bottomCells + "    (Bottom: Player 1)\n";
}

// The out-of-range message is the standard library's own wording, pinned
// only for the library the program is built against on Debian.
#ifdef __GLIBCXX__
constexpr bool libraryIsLibstdcxx = true;
#else
constexpr bool libraryIsLibstdcxx = false;
#endif

// Each cell holds its own index, so a printed number tells which cell was read and a reversed or
// shifted row shows at once.
std::vector<int> indices() { return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}; }

// Keeps everything written to it, and what had arrived at each flush.
class RecordingBuf : public std::streambuf {
public:
    std::string text;
    std::vector<std::string> atSync;

protected:
    // No put area is ever set, so single characters arrive here. An eof argument stores nothing,
    // and not_eof turns it into another value because returning eof would signal failure.
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            text += traits_type::to_char_type(c);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override {
        // The snapshot is cumulative: it holds all text so far, not just what came since the
        // previous flush.
        atSync.push_back(text);
        return 0;
    }
};

// Points std::cout at a RecordingBuf and restores it, format and state
// included, whatever the test did to it.
class PrintMe : public ::testing::Test {
protected:
    void SetUp() override {
        savedFormat.copyfmt(std::cout);
        savedBuf = std::cout.rdbuf(&out);
    }
    void TearDown() override {
        // The buffer must go back before out is destroyed with the fixture, or std::cout would
        // keep a dangling pointer.
        std::cout.rdbuf(savedBuf);
        std::cout.copyfmt(savedFormat);
        std::cout.clear();
    }

    RecordingBuf out;

private:
    std::streambuf* savedBuf = nullptr;
    // Serves only as a store for copyfmt, which copies neither buffer nor error state, so a null
    // buffer is enough.
    std::ios savedFormat{nullptr};
};

TEST(MancalaType, IsAPlainValueBuiltOnlyFromASequence) {
    EXPECT_TRUE(std::is_trivially_copyable_v<Mancala>);
    EXPECT_EQ(sizeof(Mancala), 14 * sizeof(int));
    EXPECT_FALSE(std::is_polymorphic_v<Mancala>);
    EXPECT_FALSE(std::is_default_constructible_v<Mancala>);
    EXPECT_TRUE((std::is_convertible_v<std::vector<int>, Mancala>));
}

TEST(MancalaConstruction, ShortSequenceThrowsAtItsLength) {
    // Cells are read in ascending order, so the first index to fail equals the length: 13 values
    // pass for 0 to 12 and throw at 13.
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {0, "vector::_M_range_check: __n (which is 0) >= this->size() (which is 0)"},
        {1, "vector::_M_range_check: __n (which is 1) >= this->size() (which is 1)"},
        {13, "vector::_M_range_check: __n (which is 13) >= this->size() (which is 13)"},
    };
    for (const auto& [size, message] : cases) {
        SCOPED_TRACE(size);
        try {
            const Mancala game(std::vector<int>(size, 4));
            FAIL() << "constructed a board from " << size << " values";
        } catch (const std::out_of_range& e) {
            if (libraryIsLibstdcxx) {
                EXPECT_EQ(std::string(e.what()), message);
            }
        }
    }
}

TEST_F(PrintMe, DrawsEachCellInItsField) {
    struct Case {
        std::string name;
        std::vector<int> cells;
        std::string expected;
    };
    std::vector<int> longer = indices();
    // These land at indices 14 to 16, past the last cell, and must not show in the output.
    longer.insert(longer.end(), {99, -99, 7});
    const std::vector<Case> cases = {
        {"starting position",
         {4, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0},
         rows("  0  4  4  4  4  4  4", "     4  4  4  4  4  4  0")},
        {"cell index as value", indices(),
         rows(" 13 12 11 10  9  8  7", "     0  1  2  3  4  5  6")},
        {"longer sequence uses its first fourteen", longer,
         rows(" 13 12 11 10  9  8  7", "     0  1  2  3  4  5  6")},
        {"wide values grow their field and shift the row",
         {0, 0, 0, -100, 0, 0, 0, 0, 0, 0, 0, 0, 1000, 0},
         rows("  01000  0  0  0  0  0", "     0  0  0-100  0  0  0")},
        {"negative values keep the sign inside the field",
         {-5, 0, 0, 0, 0, 0, -10, 0, 0, 0, 0, 0, 0, -1},
         rows(" -1  0  0  0  0  0  0", "    -5  0  0  0  0  0-10")},
        {"int extremes",
         {INT_MAX, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, INT_MIN},
         rows("-2147483648  0  0  0  0  0  0", "   2147483647  0  0  0  0  0  0")},
    };
    // setw(3) is a minimum, not a limit: 1000 in cell 12 takes four columns, so the top row starts
    // "  0" then "1000" and the rest moves right by one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        out.text.clear();
        Mancala game(c.cells);
        game.printMe();
        EXPECT_EQ(out.text, c.expected);
    }
}

TEST_F(PrintMe, FlushesAfterEachLine) {
    Mancala game(indices());
    game.printMe();
    // The second snapshot equals the complete text, so nothing is written after the last flush.
    EXPECT_EQ(out.atSync,
              (std::vector<std::string>{" 13 12 11 10  9  8  7    (Top: Player 2)\n", out.text}));
    EXPECT_EQ(out.text, rows(" 13 12 11 10  9  8  7", "     0  1  2  3  4  5  6"));
}

TEST_F(PrintMe, PrintsTheSameEachTime) {
    Mancala game(indices());
    game.printMe();
    const std::string once = out.text;
    game.printMe();
    EXPECT_EQ(out.text, once + once);
    EXPECT_EQ(out.atSync.size(), 4U);
}

TEST_F(PrintMe, CopyPrintsLikeItsOriginal) {
    Mancala original(indices());
    original.printMe();
    const std::string expected = out.text;

    Mancala copied = original;
    // Starts with different values, so the comparison fails if assignment leaves any cell
    // unreplaced.
    Mancala assigned(std::vector<int>(14, 7));
    assigned = original;
    for (Mancala* game : {&copied, &assigned}) {
        out.text.clear();
        game->printMe();
        EXPECT_EQ(out.text, expected);
    }
}

TEST_F(PrintMe, LeavesFillAndAlignmentToTheStream) {
    std::cout << std::setfill('.') << std::left;
    Mancala game({4, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0});
    game.printMe();
    // Width resets after each output but fill and alignment persist, so 4 becomes "4.." and the
    // leading blank " ..", while the labels, written with no width, stay unpadded.
    EXPECT_EQ(out.text, rows("0..4..4..4..4..4..4..", " ..4..4..4..4..4..4..0.."));
}

TEST_F(PrintMe, IgnoresAFailedStream) {
    std::cout.setstate(std::ios::badbit);
    Mancala game(indices());
    EXPECT_NO_THROW(game.printMe());
    EXPECT_EQ(out.text, "");
    EXPECT_TRUE(std::cout.bad());
}

}  // namespace
