// Prints the board made of the counts read from standard input, so that the
// documents' account of the layout can be checked against the class itself.
#include <iostream>
#include <iterator>
#include <vector>

#include "mancala.hpp"

int main() {
    const std::vector<int> counts{std::istream_iterator<int>(std::cin),
                                  std::istream_iterator<int>()};
    Mancala board(counts);
    board.printMe();
    return 0;
}
