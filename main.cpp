#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "mancala.hpp"

namespace {

// A board that never reached its reader must not be reported as success:
// one line saying why, and exit status 1.
int writeError(int err) {
    std::string message = "mancala-board: write error";
    if (err != 0) {
        message += ": ";
        message += std::strerror(err);
    }
    message += '\n';
    std::cerr << message;  // one write, so that no other writer splits the line
    return 1;
}

}  // namespace

int main() {
    const std::vector<int> myVector = {4, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0};
    Mancala game1(myVector);

    errno = 0;  // any reason reported below then comes from the writes
    game1.printMe();
    std::cout.flush();  // the exit status must not depend on what is still buffered
    if (!std::cout) {
        return writeError(errno);
    }

    // Some write errors only show when the file is closed (a delayed one on a
    // network file system, say). std::cout lets go of the stream first, so
    // that not even its flush at exit touches the closed one. stdout is the
    // process's own stream, no memory this program owns.
    std::cout.rdbuf(nullptr);
    const int closed = std::fclose(stdout);  // NOLINT(cppcoreguidelines-owning-memory)
    if (closed != 0) {
        return writeError(errno);
    }
    return 0;
}
