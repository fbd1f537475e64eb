#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

#include "mancala.hpp"

int main() {
    std::vector<int> myVector = {4, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0};
    Mancala game1(myVector);

    errno = 0;  // any reason reported below then comes from the writes
    game1.printMe();

    // A board that never reached its reader must not be reported as success.
    if (!std::cout) {
        const int err = errno;
        std::cerr << "mancala: write error";
        if (err != 0) {
            std::cerr << ": " << std::strerror(err);
        }
        std::cerr << '\n';
        return 1;
    }
    return 0;
}
