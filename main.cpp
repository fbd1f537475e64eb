#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "mancala.hpp"

int main() {
    const std::vector<int> myVector = {4, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0};
    Mancala game1(myVector);

    errno = 0;  // any reason reported below then comes from the writes
    game1.printMe();
    std::cout.flush();  // the exit status must not depend on what is still buffered

    // A board that never reached its reader must not be reported as success.
    if (!std::cout) {
        const int err = errno;
        std::string message = "mancala: write error";
        if (err != 0) {
            message += ": ";
            message += std::strerror(err);
        }
        message += '\n';
        std::cerr << message;  // one write, so that no other writer splits the line
        return 1;
    }
    return 0;
}
