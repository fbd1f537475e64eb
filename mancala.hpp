#ifndef MANCALA_HPP
#define MANCALA_HPP

#include <cstddef>
#include <iomanip>
#include <iostream>
#include <vector>

// A two-player mancala board of fourteen cells. Cells 0-5 are Player 1's
// pits and 6 its store; cells 7-12 are Player 2's pits and 13 its store.
// Counting upward runs once around the board counter-clockwise.
class Mancala {
public:
    // Not explicit, so a sequence of values converts to a board, and by
    // value, so the caller's sequence is copied and never touched: both are
    // the interface. A sequence shorter than 14 makes at() throw
    // std::out_of_range.
    // cppcheck-suppress [noExplicitConstructor, passedByValue]
    Mancala(std::vector<int> vec) {  // NOLINT(cppcoreguidelines-pro-type-member-init): filled below
        for (std::size_t x = 0; x < 14; ++x) {
            board[x] = vec.at(x);
        }
    }

    // Player 2's row on top, read right to left, so that each pit sits above
    // the Player 1 pit opposite it; the leading blank field shifts the bottom
    // row one field right. The stream's state is deliberately not checked.
    void printMe() {
        for (std::size_t x = 13; x >= 7; --x) {
            std::cout << std::setw(3) << board[x];
        }
        // Each line is flushed as it is finished, so std::endl, not '\n'.
        std::cout << "    (Top: Player 2)" << std::endl;  // NOLINT(performance-avoid-endl)
        std::cout << std::setw(3) << " ";
        for (std::size_t x = 0; x <= 6; ++x) {
            std::cout << std::setw(3) << board[x];
        }
        std::cout << "    (Bottom: Player 1)" << std::endl;  // NOLINT(performance-avoid-endl)
    }

private:
    int board[14];  // NOLINT(*-avoid-c-arrays): the board is a plain array by design
};

#endif
