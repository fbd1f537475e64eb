// Linked at configure time to find what the toolchain really makes: the
// table of pointers needs relative relocations, and a C library that cannot
// apply packed ones crashes before main or leaves the pointers wrong.
#include <array>

static const std::array<const char*, 2> words = {"packed", "relocations"};

int main() { return *words.at(1) == 'r' ? 0 : 1; }
